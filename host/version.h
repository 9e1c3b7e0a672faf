// The one place the plug-in's version is written; the information string, the command-line
// tool and the release package take it from here.
#pragma once

#define VANTREL_VERSION "1.3.1"
