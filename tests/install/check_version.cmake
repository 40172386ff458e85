# The version is set once, in the project() of the top CMakeLists.txt; --version shows it from
# there. The manual pages' headers and the Debian changelog's top entry name it by hand, and
# must not drift from it.
# Usage: cmake -DVERSION=X.Y.Z -DSOURCE_DIR=... -P check_version.cmake
foreach(page man/haromszog.1 man/hu/haromszog.1)
    file(STRINGS ${SOURCE_DIR}/${page} header REGEX "^\\.TH ")
    if(NOT header MATCHES "\"haromszog ${VERSION}\"")
        message(FATAL_ERROR "${page}: ${header} does not name haromszog ${VERSION}")
    endif()
endforeach()
file(STRINGS ${SOURCE_DIR}/debian/changelog top LIMIT_COUNT 1)
if(NOT top MATCHES "^haromszog \\(${VERSION}(-[^)]*)?\\) ")
    message(FATAL_ERROR "debian/changelog: ${top} is not version ${VERSION}")
endif()
