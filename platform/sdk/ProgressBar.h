// Progress bars of long operations. A server shows none: the bar records
// what it was told (task keys, status keys, positions) so that tests can
// read it back, and answers "cancelled" only when a test has asked it to,
// after a given number of checks (SetProgressCancelAfter).
#pragma once

#include <string>
#include <vector>

#include "K2Types.h"
#include "PMString.h"

class BaseProgressBar {
public:
    explicit BaseProgressBar(const PMString& title, int32 range);
    virtual ~BaseProgressBar();
    BaseProgressBar(const BaseProgressBar&) = delete;
    BaseProgressBar& operator=(const BaseProgressBar&) = delete;

    virtual void SetPosition(int32 position);
    virtual void SetTaskText(const PMString& text);
    // Whether the user cancelled; `reset` clears the answer for later checks.
    virtual bool16 WasCancelled(bool16 reset = 0);

private:
    bool16 fCancelled = 0;
};

// A bar for one task: titled, with a range, started with a task key.
class TaskProgressBar : public BaseProgressBar {
public:
    TaskProgressBar(const PMString& title, int32 range);
    void StartTask(const PMString& key);
};

// What the bars were told, oldest first, for tests.
struct ProgressEvent {
    enum Kind { kOpened, kTask, kText, kPosition, kCheck, kClosed } kind;
    std::string text;     // keys as given (untranslated)
    int32 value = 0;      // position, range, or the check's answer
};

namespace hostsdk {
std::vector<ProgressEvent> ProgressEvents();
void ClearProgressEvents();
// From the next check on, WasCancelled answers true once `checks` checks
// have answered false (0: at the next check); -1 (the default) never.
void SetProgressCancelAfter(int32 checks);
}
