# Installs the Windows folder into a scratch directory, checks what it holds and how each
# executable is marked, and runs the check from it under Wine with no other DLL folder.
# Then the version resource and manifest of each launcher, the licences in the zip, and what
# the console program says when the window module is missing.
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DOBJDUMP=... -DWINDRES=... -DVERSION=... -DCPACK=...
#       -DWINE=... -P check_windows_dist.cmake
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

# Explorer's Details tab and the manifest, read back from the executables' resources. Only
# the window's launcher has the icon.
string(REPLACE "." ", " comma_version "${VERSION}")
foreach(exe vantrel.exe vantrel.com)
    execute_process(COMMAND ${WINDRES} -J coff -O rc -i "${WORK_DIR}/${exe}"
        OUTPUT_VARIABLE resources COMMAND_ERROR_IS_FATAL ANY)
    foreach(expected "FILEVERSION ${comma_version}, 0" "VALUE \"ProductName\", \"Vantrel\""
            "VALUE \"ProductVersion\", \"${VERSION}\"" "VALUE \"OriginalFilename\", \"${exe}\""
            "VALUE \"FileDescription\", L\"HTTP API \\x30b5")
        string(FIND "${resources}" "${expected}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${exe} lacks ${expected} in its resources:\n${resources}")
        endif()
    endforeach()
    # windres shows the manifest as numbers; it is stored as text.
    file(STRINGS "${WORK_DIR}/${exe}" manifest REGEX "supportedOS|longPathAware|dpiAwareness")
    foreach(expected "supportedOS Id=\"{8e0f7a12" "<longPathAware" ">PerMonitorV2<")
        string(FIND "${manifest}" "${expected}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${exe}'s manifest lacks ${expected}: ${manifest}")
        endif()
    endforeach()
    string(FIND "${resources}" "RT_GROUP_ICON" icon)
    if(exe STREQUAL "vantrel.exe" AND icon EQUAL -1)
        message(FATAL_ERROR "vantrel.exe has no icon")
    elseif(exe STREQUAL "vantrel.com" AND NOT icon EQUAL -1)
        message(FATAL_ERROR "vantrel.com carries the window's icon")
    endif()
endforeach()

# The zip carries every licence and says where each library's source comes from.
execute_process(COMMAND ${CPACK} -G ZIP --config "${BUILD_DIR}/CPackConfig.cmake"
        -B "${WORK_DIR}-zip" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB zip "${WORK_DIR}-zip/vantrel-*-win64.zip")
file(REMOVE_RECURSE "${WORK_DIR}-unzipped")
file(MAKE_DIRECTORY "${WORK_DIR}-unzipped")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${zip}" WORKING_DIRECTORY "${WORK_DIR}-unzipped"
    COMMAND_ERROR_IS_FATAL ANY)
file(GLOB unzipped "${WORK_DIR}-unzipped/vantrel-*-win64")
foreach(pair "licenses/Vantrel.txt;Vantrel developers"
        "licenses/Qt/LGPL-3.0-only.txt;GNU LESSER GENERAL PUBLIC LICENSE"
        "licenses/Qt/GPL-3.0-only.txt;GNU GENERAL PUBLIC LICENSE"
        "licenses/Qt/Qt-GPL-exception-1.0.txt;The Qt Company GPL Exception"
        "licenses/Qt/copyright.txt;qtbase" "licenses/curl/COPYING.txt;COPYRIGHT AND PERMISSION NOTICE"
        "licenses/zlib/copyright.txt;Jean-loup Gailly" "licenses/MinGW-w64/copyright.txt;mingw-w64"
        "licenses/GCC/copyright.txt;GCC RUNTIME LIBRARY EXCEPTION"
        "licenses/GCC/GPL-3.txt;GNU GENERAL PUBLIC LICENSE"
        "THIRD-PARTY.txt;ソース: qt6-base 6." "THIRD-PARTY.txt;ソース: curl 7."
        "THIRD-PARTY.txt;ソース: libz-mingw-w64 1." "THIRD-PARTY.txt;ソース: mingw-w64 "
        "THIRD-PARTY.txt;ソース: gcc-mingw-w64 ")
    list(GET pair 0 path)
    list(GET pair 1 expected)
    if(NOT EXISTS "${unzipped}/${path}")
        message(FATAL_ERROR "the zip lacks ${path}")
    endif()
    file(READ "${unzipped}/${path}" text)
    string(FIND "${text}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${path} in the zip does not say ${expected}")
    endif()
endforeach()

# Without its window module the console program names the file it misses, in its own folder.
file(REMOVE "${unzipped}/vantrel_window.dll")
set(ENV{WINEPATH} "")
execute_process(COMMAND ${WINE} "${unzipped}/vantrel.com" RESULT_VARIABLE rc
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "vantrel_window\\.dll がありません" OR err MATCHES "/lib")
    message(FATAL_ERROR "vantrel.com without vantrel_window.dll: exit ${rc}\n${out}\n${err}")
endif()
