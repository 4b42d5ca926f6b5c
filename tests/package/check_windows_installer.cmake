# Makes the NSIS installer, installs it silently under Wine into a scratch folder (over the
# entry of a deleted one), runs the check from there with no other DLL folder and through the
# user's PATH, installs it again without a folder (it goes to the same one), then uninstalls
# it and checks that it is gone, its PATH entry too; then once more over a PATH of type REG_SZ,
# which both keep.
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

# reg(OUT ARGS...): Wine's reg.exe; OUT gets its output, empty when it fails. ARGS is a list:
# no value with a semicolon.
function(reg out)
    execute_process(COMMAND ${WINE} reg ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE text
        ERROR_QUIET)
    if(NOT rc EQUAL 0)
        set(text "")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
# set_user_path(TYPE VALUE): the user's own PATH, which the uninstaller must give back as it was.
function(set_user_path type value)
    execute_process(COMMAND ${WINE} reg add "HKCU\\Environment" /v Path /t ${type}
        /d "${value}" /f OUTPUT_QUIET ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()
# expect_user_path(TYPE VALUE WHEN): the user's PATH is exactly VALUE, of type TYPE.
function(expect_user_path type value when)
    reg(environment query "HKCU\\Environment" /v Path)
    if(NOT environment MATCHES "Path[ \t]+(REG_[A-Z_]+)[ \t]+([^\r\n]*)"
            OR NOT CMAKE_MATCH_1 STREQUAL type OR NOT CMAKE_MATCH_2 STREQUAL value)
        message(FATAL_ERROR "${when} the user's PATH is not ${type} ${value}:\n${environment}")
    endif()
endfunction()
set(user_path "C:\\keep\\one;C:\\keep two")
set_user_path(REG_EXPAND_SZ "${user_path}")

set(target "${WORK_DIR}/installed")
install_into("${target}")
windows_path(target_windows "${target}")
expect_user_path(REG_EXPAND_SZ "${user_path};${target_windows}" "after the install")
set(uninstall_key "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vantrel")
reg(entry query "${uninstall_key}")
foreach(value "NoModify[ \t]+REG_DWORD[ \t]+0x1" "NoRepair[ \t]+REG_DWORD[ \t]+0x1"
        "EstimatedSize[ \t]+REG_DWORD[ \t]+0x[0-9a-f]*[1-9a-f]" "DisplayVersion[ \t]+REG_SZ")
    if(NOT entry MATCHES "${value}")
        message(FATAL_ERROR "the uninstall entry lacks ${value}:\n${entry}")
    endif()
endforeach()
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

string(FIND "${links}" "Vantrel のアンインストール.lnk" at)
if(at EQUAL -1)
    message(FATAL_ERROR "no Japanese uninstall entry in the Start menu: ${links}")
endif()

expect_check_runs_from("${target}" "as installed")
# Typed in a console anywhere, "vantrel" is found through the PATH entry. Not even an empty
# WINEPATH: it starts PATH with an empty entry, where Wine's cmd stops looking.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=WINEPATH
        ${WINE} cmd /c "cd /d C:\\ && vantrel --utf8 --check --host 127.0.0.1:1"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT out MATCHES "エラーが発生しました。")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=WINEPATH ${WINE} cmd /c "echo %PATH%"
        OUTPUT_VARIABLE path)
    message(FATAL_ERROR "vantrel --check through the PATH: exit ${rc}\n${out}\n${err}\n${path}")
endif()

# Installed again with no folder given, it goes where the last one went: the old version is
# uninstalled first, and its PATH entry replaced, not doubled.
execute_process(COMMAND ${WINE} "${installer}" /S RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the silent reinstall ended with: ${rc}")
endif()
if(NOT EXISTS "${target}/vantrel.com" OR EXISTS "$ENV{WINEPREFIX}/drive_c/Program Files/Vantrel")
    message(FATAL_ERROR "the reinstall did not go to the last folder, ${target}")
endif()
reg(environment query "HKCU\\Environment" /v Path)
string(REPLACE "${target_windows}" "" rest "${environment}")
string(LENGTH "${environment}" with)
string(LENGTH "${rest}" without)
string(LENGTH "${target_windows}" once)
math(EXPR times "(${with} - ${without}) / ${once}")
if(NOT times EQUAL 1)
    message(FATAL_ERROR "after the reinstall the PATH names the folder ${times} times:\n${environment}")
endif()

# _?= keeps the uninstaller in place, so that Wine waits for it.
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
# Exactly the entry it added is gone; the user's own stay as they were.
expect_user_path(REG_EXPAND_SZ "${user_path}" "after the uninstall")
reg(entry query "${uninstall_key}")
if(entry)
    message(FATAL_ERROR "the uninstaller left its entry:\n${entry}")
endif()

# A PATH of type REG_SZ stays one through install and uninstall: written back as
# REG_EXPAND_SZ, the %...% it holds literally would start being expanded.
set(plain_path "C:\\plain;%SystemRoot%\\literal")
set_user_path(REG_SZ "${plain_path}")
install_into("${target}")
expect_user_path(REG_SZ "${plain_path};${target_windows}" "after an install over a REG_SZ PATH")
execute_process(COMMAND ${WINE} "${target}/Uninstall.exe" /S "_?=${target_windows}"
    RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the second silent uninstall ended with ${rc}")
endif()
expect_user_path(REG_SZ "${plain_path}" "after an uninstall over a REG_SZ PATH")
