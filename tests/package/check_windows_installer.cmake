# Makes the NSIS installer, installs it silently under Wine into a scratch folder (over the
# entry of a deleted one), runs the check from there with no other DLL folder, then
# uninstalls it and checks that it is gone.
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCPACK=... -DWINE=... -P check_windows_installer.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CPACK} -G NSIS --config "${BUILD_DIR}/CPackConfig.cmake"
        -B "${WORK_DIR}/package"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB installer "${WORK_DIR}/package/vantrel-*-win64.exe")
if(NOT installer)
    message(FATAL_ERROR "cpack wrote no installer into ${WORK_DIR}/package")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/WindowsFolder.cmake)

# windows_path(OUT PATH): PATH as Wine's Z: drive shows it.
function(windows_path out path)
    string(REPLACE "/" "\\" path "Z:${path}")
    set(${out} "${path}" PARENT_SCOPE)
endfunction()

# install_into DIR: a silent install; a dialog waiting for a button fails it.
function(install_into dir)
    windows_path(dir_windows "${dir}")
    # /D must come last and unquoted.
    execute_process(COMMAND ${WINE} "${installer}" /S "/D=${dir_windows}"
        RESULT_VARIABLE rc TIMEOUT 120)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the silent install into ${dir} ended with: ${rc}")
    endif()
endfunction()

# A folder deleted by hand leaves its uninstall entry behind; the next install must go on.
install_into("${WORK_DIR}/deleted")
file(REMOVE_RECURSE "${WORK_DIR}/deleted")
set(target "${WORK_DIR}/installed")
install_into("${target}")
foreach(path vantrel.exe vantrel.com vantrel_window.dll Qt6Core.dll Qt6Widgets.dll
        platforms/qwindows.dll translations/qtbase_ja.qm Uninstall.exe)
    if(NOT EXISTS "${target}/${path}")
        message(FATAL_ERROR "the installer did not write ${path}")
    endif()
endforeach()
# For all users or for this one, whichever the installer chose.
function(start_menu_links out)
    set(menu "Microsoft/Windows/Start Menu/Programs/Vantrel")
    file(GLOB links "$ENV{WINEPREFIX}/drive_c/ProgramData/${menu}/*.lnk"
        "$ENV{WINEPREFIX}/drive_c/users/*/AppData/Roaming/${menu}/*.lnk")
    set(${out} "${links}" PARENT_SCOPE)
endfunction()
start_menu_links(links)
if(NOT links)
    message(FATAL_ERROR "no Start-menu entry under $ENV{WINEPREFIX}")
endif()

expect_check_runs_from("${target}" "as installed")

# _?= keeps the uninstaller in place, so that Wine waits for it.
windows_path(target_windows "${target}")
execute_process(COMMAND ${WINE} "${target}/Uninstall.exe" /S "_?=${target_windows}"
    RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the silent uninstall ended with ${rc}")
endif()
foreach(path vantrel.exe vantrel_window.dll Qt6Core.dll platforms/qwindows.dll)
    if(EXISTS "${target}/${path}")
        message(FATAL_ERROR "the uninstaller left ${path}")
    endif()
endforeach()
start_menu_links(links)
if(links)
    message(FATAL_ERROR "the uninstaller left ${links}")
endif()
