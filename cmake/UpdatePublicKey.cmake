# The publisher's update key: base64 of a 32-byte Ed25519 public key, as
# `tools/make-manifest --make-key` prints it. Anything else stops the configuration, so a
# mistyped key cannot build a program that refuses every update (or checks none).
#
# Also runs on its own, for the tests: cmake -DMEWLIN_UPDATE_PUBLIC_KEY=… -P UpdatePublicKey.cmake
function(mewlin_check_update_public_key key)
    if(key STREQUAL "")
        return()
    endif()
    # 32 bytes are 43 base64 digits and one "=", the last digit's two low bits zero.
    string(LENGTH "${key}" length)
    if(NOT length EQUAL 44 OR NOT key MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
        message(FATAL_ERROR
            "MEWLIN_UPDATE_PUBLIC_KEY '${key}' is not an Ed25519 public key: need the 44-character "
            "base64 line that tools/make-manifest --make-key prints (32 bytes, ending in '=')")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    mewlin_check_update_public_key("${MEWLIN_UPDATE_PUBLIC_KEY}")
    message(STATUS "update key accepted")
endif()
