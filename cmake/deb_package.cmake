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

# The manual page and a changelog (the project has no maintainer address yet: the one
# below is a placeholder), compressed as Debian's policy asks (gzip -9n: the most
# compression, and no name or time inside, so that a rebuild gives the same bytes).
string(TIMESTAMP VANTREL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${CMAKE_BINARY_DIR}/debian/changelog
"vantrel (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION} of the command-line tool.

 -- vantrel developers <vantrel@example.org>  ${VANTREL_CHANGELOG_DATE}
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
set(CPACK_PACKAGE_CONTACT "vantrel developers")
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
