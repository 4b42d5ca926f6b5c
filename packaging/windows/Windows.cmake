# One folder that runs on a Windows with nothing else installed: the launchers and the
# window module, the Qt, libcurl and MinGW runtime DLLs they load, Qt's Windows plugins and
# Japanese translations. Packed as a zip and as an NSIS installer.
install(TARGETS vantrel vantrel_console RUNTIME DESTINATION .)
install(TARGETS vantrel_window LIBRARY DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
# The plugins sit beside the executables, as Qt's own deployment tool puts them.
install(FILES windows/qt.conf DESTINATION .)
# Qt's translations are data, the same on every system: Debian's own serve.
find_file(VANTREL_QTBASE_JA qtbase_ja.qm PATHS /usr/share/qt6/translations
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${VANTREL_QTBASE_JA} DESTINATION translations)

# The DLLs the executables and plugins load, found the way Windows would, from the Qt,
# libcurl and compiler folders. Qt 6.4 has no windeployqt on a Linux host.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
    OUTPUT_VARIABLE runtime_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(compiler_dll_dir "${runtime_dll}" DIRECTORY)
set(dll_dirs "$<TARGET_FILE_DIR:Qt6::Core>" "${compiler_dll_dir}")
foreach(dir IN LISTS CMAKE_FIND_ROOT_PATH)
    list(APPEND dll_dirs "${dir}/bin" "${dir}/lib")
endforeach()
if(TARGET CURL::libcurl)
    list(APPEND dll_dirs "$<TARGET_FILE_DIR:CURL::libcurl>")
endif()
install(CODE "
    set(VANTREL_DLL_DIRS \"${dll_dirs}\")
    set(VANTREL_OBJDUMP \"${CMAKE_OBJDUMP}\")
    set(VANTREL_STRIP \"${CMAKE_STRIP}\")
")
install(SCRIPT windows/CopyDlls.cmake)

# The licences of what the folder carries, and THIRD-PARTY.txt: which version of each is
# inside and which Debian source it was built from. scripts/windows.sh names the Qt and
# libcurl source trees it built; the rest come from Debian's MinGW-w64 packages.
set(VANTREL_QT_SOURCE_DIR "" CACHE PATH "Debian source tree (qt6-base) the Qt DLLs are built from")
set(VANTREL_CURL_SOURCE_DIR "" CACHE PATH "Debian source tree (curl) libcurl.dll is built from")
foreach(var VANTREL_QT_SOURCE_DIR VANTREL_CURL_SOURCE_DIR)
    if(NOT EXISTS "${${var}}/debian/changelog")
        message(FATAL_ERROR "${var} must name the Debian source tree the DLLs are built from "
            "(scripts/windows.sh sets it)")
    endif()
endforeach()
# "package version" of a Debian source tree, from its changelog.
function(tree_source out dir)
    file(STRINGS "${dir}/debian/changelog" first LIMIT_COUNT 1)
    string(REGEX MATCH "^([^ ]+) \\(([^)]+)\\)" found "${first}")
    set(${out} "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()
# "package version" of the source an installed Debian package was built from.
function(package_source out package)
    execute_process(COMMAND dpkg-query -W "-f=\${source:Package} \${source:Version}" ${package}
        OUTPUT_VARIABLE found COMMAND_ERROR_IS_FATAL ANY)
    set(${out} "${found}" PARENT_SCOPE)
endfunction()
tree_source(VANTREL_QT_SOURCE "${VANTREL_QT_SOURCE_DIR}")
tree_source(VANTREL_CURL_SOURCE "${VANTREL_CURL_SOURCE_DIR}")
set(gcc_runtime gcc-mingw-w64-x86-64-posix-runtime)
package_source(VANTREL_ZLIB_SOURCE libz-mingw-w64)
package_source(VANTREL_MINGW_SOURCE mingw-w64-x86-64-dev)
package_source(VANTREL_GCC_SOURCE ${gcc_runtime})
message(STATUS "Third-party sources: ${VANTREL_QT_SOURCE}, ${VANTREL_CURL_SOURCE}, "
    "${VANTREL_ZLIB_SOURCE}, ${VANTREL_MINGW_SOURCE}, ${VANTREL_GCC_SOURCE}")
configure_file(windows/THIRD-PARTY.txt.in THIRD-PARTY.txt @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY.txt DESTINATION .)
install(FILES copyright DESTINATION licenses RENAME Vantrel.txt)
# Qt's licence texts; the commercial one and the documentation's GFDL do not apply.
file(GLOB qt_licenses "${VANTREL_QT_SOURCE_DIR}/LICENSES/*.txt")
list(FILTER qt_licenses EXCLUDE REGEX "/(LicenseRef-Qt-Commercial|GFDL-[^/]*)\\.txt$")
install(FILES ${qt_licenses} DESTINATION licenses/Qt)
# Debian's record of every file's licence, the code Qt bundles included.
install(FILES "${VANTREL_QT_SOURCE_DIR}/debian/copyright" DESTINATION licenses/Qt
    RENAME copyright.txt)
install(FILES "${VANTREL_CURL_SOURCE_DIR}/COPYING" DESTINATION licenses/curl RENAME COPYING.txt)
foreach(pair "zlib;libz-mingw-w64" "MinGW-w64;mingw-w64-x86-64-dev" "GCC;${gcc_runtime}")
    list(GET pair 0 name)
    list(GET pair 1 package)
    install(FILES /usr/share/doc/${package}/copyright DESTINATION licenses/${name}
        RENAME copyright.txt)
endforeach()
install(FILES /usr/share/common-licenses/GPL-3 DESTINATION licenses/GCC RENAME GPL-3.txt)
# The installer's licence page: the tool's own terms, then the notice. With a byte order
# mark, NSIS reads it as UTF-8.
file(READ copyright own_terms)
file(READ ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY.txt notice)
string(ASCII 239 187 191 bom)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/license-page.txt "${bom}${own_terms}\n${notice}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_BINARY_DIR}/license-page.txt)

set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "Vantrel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Checks the network path to an HTTP API server")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Vantrel)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64") # a 64-bit program
set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_EXECUTABLES vantrel Vantrel)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME vantrel.exe)
set(CPACK_NSIS_DISPLAY_NAME Vantrel)
set(CPACK_NSIS_PACKAGE_NAME Vantrel)
set(CPACK_NSIS_MUI_ICON ${CMAKE_CURRENT_SOURCE_DIR}/vantrel.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_CURRENT_SOURCE_DIR}/vantrel.ico)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# One uninstall entry whatever the version, so that the next version finds this one.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Vantrel)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN vantrel.exe)
configure_file(windows/Vantrel.nsh.in nsis/Vantrel.nsh @ONLY)
# Single quotes: CPack drops escaped double ones.
set(CPACK_NSIS_DEFINES "!include '${CMAKE_CURRENT_BINARY_DIR}/nsis/Vantrel.nsh'")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "Call VantrelAddToPath\nCall VantrelRegisterSize")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "Call un.VantrelRemoveFromPath")

# CMake's own NSIS template with the few lines CPack has no variable for, changed here so
# that a newer CMake brings its template along: a 64-bit Unicode installer in Japanese
# only, the PATH page, a Japanese uninstall shortcut, and an earlier version's removal
# that leaves nothing behind.
file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in template)
function(patch_template from to)
    string(FIND "${template}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "CMake's NSIS template has changed: no \"${from}\"")
    endif()
    string(REPLACE "${from}" "${to}" patched "${template}")
    set(template "${patched}" PARENT_SCOPE)
endfunction()
# A 64-bit stub runs where the program does, 32-bit support or not.
patch_template("; CPack install script designed for a nmake build\n"
    "; CPack install script designed for a nmake build\n  Target amd64-unicode\n")
string(REGEX REPLACE "  !insertmacro MUI_LANGUAGE \"[A-Za-z]+\"[^\n]*\n" "" template "${template}")
patch_template(";Languages\n\n" ";Languages\n\n  !insertmacro MUI_LANGUAGE \"Japanese\"\n")
patch_template("  !insertmacro MUI_PAGE_DIRECTORY\n"
    "  !insertmacro MUI_PAGE_DIRECTORY\n  Page custom VantrelPathPage VantrelPathPageLeave\n")
patch_template("Uninstall.lnk" "Vantrel のアンインストール.lnk")
patch_template("is already installed. $\\n$\\nDo you want to uninstall the old version before installing the new one?"
    "はすでにインストールされています。$\\n$\\n新しい版をインストールする前に、古い版をアンインストールしますか?")
# A folder deleted by hand leaves its entry behind: nothing is left to uninstall. The old
# uninstaller, run in place, cannot delete itself: without this it and its folder would stay
# when the new installation is then cancelled.
patch_template("  ExecWait '\"$0\" /S _?=$3' ;Do not copy the uninstaller to a temp file\n\n  IfErrors uninst_failed inst\n"
    "  IfFileExists \"$0\" 0 inst\n  ExecWait '\"$0\" /S _?=$3' $2\n  IfErrors uninst_failed\n  StrCmp $2 0 0 uninst_failed\n  Delete \"$0\"\n  RMDir \"$3\"\n  Goto inst\n")
# A silent install must not wait for a button nobody can press.
patch_template("MessageBox MB_OK|MB_ICONSTOP \"Uninstall failed.\""
    "MessageBox MB_OK|MB_ICONSTOP \"古い版をアンインストールできませんでした。\" /SD IDOK")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/nsis/NSIS.template.in "${template}")
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_BINARY_DIR}/nsis)
include(CPack)
