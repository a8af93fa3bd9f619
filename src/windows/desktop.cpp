// The desktop mode of brevane.exe. The window needs the Windows web view, which cannot be
// built here, so the mode reports that failure. A program of the graphical subsystem has
// no console: the text goes into a task dialog, and to standard error for a caller that
// redirected it.
#include "desktop.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace brevane {

int run_desktop() {
    // Named as the Linux program names the failure of its window.
    const std::string failure = start_failure_text("run_desktop", "this build has no desktop window; use --rescue-run");
    std::fwrite(failure.data(), 1, failure.size(), stderr);
    std::fputc('\n', stderr);
    const std::wstring content(failure.begin(), failure.end());  // ASCII
    TASKDIALOGCONFIG dialog{};
    dialog.cbSize = sizeof dialog;
    dialog.dwCommonButtons = TDCBF_CLOSE_BUTTON;
    dialog.pszWindowTitle = L"Brevane";
    dialog.pszMainIcon = TD_ERROR_ICON;
    dialog.pszContent = content.c_str();
    ::TaskDialogIndirect(&dialog, nullptr, nullptr, nullptr);
    return kFatalExit;
}

}  // namespace brevane
