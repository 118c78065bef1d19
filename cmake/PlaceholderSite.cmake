# Whether the official site is a placeholder: a host under a name reserved for examples and
# tests (RFC 2606: example.com, .net and .org, .example, .invalid, .test) runs no one's update
# service, and the tree's own site is such a name. A build for one has no self-updater, so it
# never asks the placeholder at start.
#
# Also runs on its own, for the tests: cmake -DSITE=https://… -P PlaceholderSite.cmake
function(mewlin_site_is_placeholder site out)
    string(REGEX REPLACE "^https?://(\\[[^]]*\\]|[^/:]+).*$" "\\1" host "${site}")
    string(TOLOWER "${host}" host)
    if(host MATCHES "(^|\\.)(example\\.(com|net|org)|example|invalid|test)\\.?$")
        set(${out} ON PARENT_SCOPE)
    else()
        set(${out} OFF PARENT_SCOPE)
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    mewlin_site_is_placeholder("${SITE}" placeholder)
    if(placeholder)
        message(STATUS "placeholder site")
    else()
        message(STATUS "real site")
    endif()
endif()
