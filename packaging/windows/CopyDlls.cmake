# Install step: copies every DLL that the installed executables, module and plugins load,
# directly or through another DLL, from VANTREL_DLL_DIRS, stripped. What none of those
# folders holds is Windows' own. Set before: VANTREL_DLL_DIRS, VANTREL_OBJDUMP, VANTREL_STRIP.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
# Windows matches DLL names in any case; this file system does not.
foreach(dir IN LISTS VANTREL_DLL_DIRS)
    file(GLOB dlls "${dir}/*.dll")
    foreach(dll IN LISTS dlls)
        get_filename_component(name "${dll}" NAME)
        string(TOLOWER "${name}" key)
        if(NOT DEFINED "dll_${key}")
            set("dll_${key}" "${dll}")
        endif()
    endforeach()
endforeach()

file(GLOB queue "${prefix}/*.exe" "${prefix}/*.com" "${prefix}/*.dll" "${prefix}/*/*.dll")
while(queue)
    list(POP_FRONT queue binary)
    execute_process(COMMAND "${VANTREL_OBJDUMP}" -p "${binary}" OUTPUT_VARIABLE headers
        COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
    foreach(import IN LISTS imports)
        string(REPLACE "DLL Name: " "" name "${import}")
        string(TOLOWER "${name}" key)
        if(DEFINED "dll_${key}" AND NOT DEFINED "copied_${key}")
            set("copied_${key}" ON)
            get_filename_component(file "${dll_${key}}" NAME)
            file(INSTALL "${dll_${key}}" DESTINATION "${prefix}")
            execute_process(COMMAND "${VANTREL_STRIP}" --strip-unneeded "${prefix}/${file}"
                COMMAND_ERROR_IS_FATAL ANY)
            list(APPEND queue "${prefix}/${file}")
        elseif(key MATCHES "^(qt6|libcurl|zlib|lib)")
            if(NOT DEFINED "dll_${key}")
                message(FATAL_ERROR "${binary} needs ${name}: not in ${VANTREL_DLL_DIRS}")
            endif()
        endif()
    endforeach()
endwhile()
