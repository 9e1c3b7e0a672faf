# The Debian package of the command-line tool (`cpack -G DEB`, run by scripts/package): what
# `cmake --install` installs, under /usr, stripped, with the libraries it links named as
# dependencies by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)

# The copyright file: the licence's text under Debian's machine-readable header, each line of
# it indented by one space and blank lines written as " .", as the format asks.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE VANTREL_LICENSE_TEXT)
string(REGEX REPLACE "^MIT License\n\n" "" VANTREL_LICENSE_TEXT "${VANTREL_LICENSE_TEXT}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${VANTREL_LICENSE_TEXT}")
set(VANTREL_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^Copyright [^\n]*\n\n" "" VANTREL_LICENSE_TEXT "${VANTREL_LICENSE_TEXT}")
string(REGEX REPLACE "\n$" "" VANTREL_LICENSE_TEXT "${VANTREL_LICENSE_TEXT}")
string(REPLACE "\n\n" "\n.\n" VANTREL_LICENSE_TEXT "${VANTREL_LICENSE_TEXT}")
string(REPLACE "\n" "\n " VANTREL_LICENSE_TEXT "${VANTREL_LICENSE_TEXT}")
file(WRITE ${CMAKE_BINARY_DIR}/debian/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: vantrel

Files: *
Copyright: ${VANTREL_COPYRIGHT}
License: Expat

License: Expat
 ${VANTREL_LICENSE_TEXT}
")

# The maintainer, in the package's control file and its changelog alike. The project names its
# maker (Maruten, in the licence and the plug-in's information line) but no mail address yet:
# the address is a placeholder under .invalid, a domain that can never reach a stranger, until
# the project has one of its own.
set(VANTREL_MAINTAINER "Maruten <maruten@vantrel.invalid>")

# The changelog's date is the source's, not the time of configuring, so that two builds of one
# commit give the same bytes: SOURCE_DATE_EPOCH where the caller sets it (scripts/package-deb
# does, for CPack's file times too), else the last commit's time (outside a git checkout, the
# time of configuring). string(TIMESTAMP) reads the variable from the environment, so it is
# set there only for that call.
set(VANTREL_CALLERS_DATE "$ENV{SOURCE_DATE_EPOCH}")
if(VANTREL_CALLERS_DATE STREQUAL "")
  execute_process(COMMAND git -C "${CMAKE_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE VANTREL_SOURCE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE VANTREL_GIT_RESULT ERROR_QUIET)
  if(VANTREL_GIT_RESULT EQUAL 0 AND VANTREL_SOURCE_DATE MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${VANTREL_SOURCE_DATE}")
  endif()
endif()
string(TIMESTAMP VANTREL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${VANTREL_CALLERS_DATE}")

# The manual page and the changelog, compressed as Debian's policy asks (gzip -9n: the most
# compression, and no name or time inside, so that a rebuild gives the same bytes).
file(WRITE ${CMAKE_BINARY_DIR}/debian/changelog
"vantrel (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION} of the command-line tool.

 -- ${VANTREL_MAINTAINER}  ${VANTREL_CHANGELOG_DATE}
")
foreach(pair "cli/command/vantrel.1;vantrel.1.gz" "${CMAKE_BINARY_DIR}/debian/changelog;changelog.gz")
  list(GET pair 0 from)
  list(GET pair 1 to)
  if(NOT IS_ABSOLUTE "${from}")
    set(from "${CMAKE_SOURCE_DIR}/${from}")
  endif()
  execute_process(COMMAND gzip -9n -c "${from}" OUTPUT_FILE ${CMAKE_BINARY_DIR}/debian/${to}
                  RESULT_VARIABLE gzipped)
  if(NOT gzipped EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${from}")
  endif()
endforeach()

set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VANTREL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANTREL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "motion-adaptive anti-combing filter for YUV4MPEG2 video")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "vantrel removes interlace combing: where the picture moves between frames
it takes a vertically filtered value, and still areas keep their full detail.
It reads and writes YUV4MPEG2 on files and pipes, between FFmpeg commands,
and gives the same pictures as the filter plug-in of the same name for the
AviUtl video editor.")
# FFmpeg makes the YUV4MPEG2 streams the tool reads and encodes what it writes.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vantrel_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
