# Shared by the Windows package checks, which run under Wine.

# expect_check_runs_from(FOLDER WHAT): vantrel.com --check, started from FOLDER with only
# the folder's own DLLs (WINEPATH empty), gives its verdict on a closed port. WHAT names
# the folder in the failure message.
function(expect_check_runs_from folder what)
    set(ENV{WINEPATH} "")
    execute_process(COMMAND ${WINE} "${folder}/vantrel.com" --check --host 127.0.0.1:1
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 1 OR NOT out MATCHES "エラーが発生しました。")
        message(FATAL_ERROR "vantrel.com --check ${what}: exit ${rc}\n${out}\n${err}")
    endif()
endfunction()
