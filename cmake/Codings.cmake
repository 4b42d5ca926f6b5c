# vantrel_link_coding(TARGET MODULE DEFINITION): where pkg-config finds MODULE (brotli's or
# zstd's library), links TARGET to it and defines DEFINITION, so that the code for that
# content coding gets built. Not for Windows, whose cross-build would find this machine's
# own libraries.
function(vantrel_link_coding target module definition)
    if(WIN32)
        return()
    endif()
    find_package(PkgConfig QUIET)
    if(NOT PKG_CONFIG_FOUND)
        return()
    endif()
    string(TOUPPER "VANTREL_${module}" prefix)
    pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
    if(${prefix}_FOUND)
        target_compile_definitions(${target} PRIVATE ${definition})
        target_link_libraries(${target} PRIVATE PkgConfig::${prefix})
    endif()
endfunction()
