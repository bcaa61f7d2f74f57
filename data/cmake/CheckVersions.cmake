# Fails when the newest entry of the Debian changelog or of the AppStream
# releases is not the project's version.
#   cmake -DVERSION=<project version> -DDATA_DIR=<data folder> -P CheckVersions.cmake

file(STRINGS ${DATA_DIR}/debian/changelog first LIMIT_COUNT 1)
if(NOT first MATCHES "^quellmark \\(${VERSION}-[0-9]+\\) ")
    message(FATAL_ERROR "debian/changelog begins with \"${first}\", not with version ${VERSION}")
endif()
file(READ ${DATA_DIR}/desktop/org.quellmark.quellmark.metainfo.xml metainfo)
string(REGEX MATCH "<release[^>]*version=\"([^\"]*)\"" release "${metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "the newest release in the metainfo is \"${CMAKE_MATCH_1}\", not ${VERSION}")
endif()
