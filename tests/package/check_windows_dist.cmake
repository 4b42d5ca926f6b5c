# Installs the Windows folder into a scratch directory, checks what it holds and how each
# executable is marked, and runs the check from it under Wine with no other DLL folder.
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DOBJDUMP=... -DWINE=... -P check_windows_dist.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
foreach(path vantrel.exe vantrel.com vantrel_window.dll qt.conf Qt6Core.dll Qt6Gui.dll
        Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll
        translations/qtbase_ja.qm libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    if(NOT EXISTS "${WORK_DIR}/${path}")
        message(FATAL_ERROR "the Windows folder lacks ${path}")
    endif()
endforeach()

# GUI: no console window from Explorer. Console: cmd waits and shows the output. Neither
# launcher loads the GUI libraries: the check must not pay for them.
foreach(pair "vantrel.exe;Windows GUI" "vantrel.com;Windows CUI")
    list(GET pair 0 exe)
    list(GET pair 1 subsystem)
    execute_process(COMMAND ${OBJDUMP} -p "${WORK_DIR}/${exe}" OUTPUT_VARIABLE headers
        COMMAND_ERROR_IS_FATAL ANY)
    if(NOT headers MATCHES "Subsystem[ \t]+0000000[23][ \t]+\\(${subsystem}\\)")
        string(REGEX MATCH "Subsystem[^\n]*" found "${headers}")
        message(FATAL_ERROR "${exe} should be ${subsystem}, is: ${found}")
    endif()
    if(headers MATCHES "DLL Name: Qt6(Gui|Widgets)")
        message(FATAL_ERROR "${exe} loads ${CMAKE_MATCH_0}")
    endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/WindowsFolder.cmake)
expect_check_runs_from("${WORK_DIR}" "from the folder")
