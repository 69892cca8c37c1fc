// Recording progress bars (see ProgressBar.h).
#include "ProgressBar.h"

namespace {
// Every bar appends what it is told to one process-wide list, which grows until
// ClearProgressEvents empties it. The list is created on first use. The cancel countdown is shared
// by all bars as well, while the cancelled state belongs to each bar.
std::vector<ProgressEvent>& Events()
{
    static std::vector<ProgressEvent> events;
    return events;
}
int32 gCancelAfter = -1;

void Record(ProgressEvent::Kind kind, const PMString& text, int32 value)
{
    Events().push_back(ProgressEvent{kind, text.GetUTF8String(), value});
}
}  // namespace

BaseProgressBar::BaseProgressBar(const PMString& title, int32 range) { Record(ProgressEvent::kOpened, title, range); }

BaseProgressBar::~BaseProgressBar() { Record(ProgressEvent::kClosed, PMString(), 0); }

void BaseProgressBar::SetPosition(int32 position) { Record(ProgressEvent::kPosition, PMString(), position); }

void BaseProgressBar::SetTaskText(const PMString& text) { Record(ProgressEvent::kText, text, 0); }

// With gCancelAfter at 2, two checks answer false and count it down to 0, and the third answers
// true. The countdown stays at 0, so after a reset the next check cancels again.
bool16 BaseProgressBar::WasCancelled(bool16 reset)
{
    if (!fCancelled && gCancelAfter >= 0) {
        if (gCancelAfter == 0)
            fCancelled = 1;
        else
            --gCancelAfter;
    }
    const bool16 answer = fCancelled;
    Record(ProgressEvent::kCheck, PMString(), answer);
    if (reset)
        fCancelled = 0;
    return answer;
}

TaskProgressBar::TaskProgressBar(const PMString& title, int32 range) : BaseProgressBar(title, range) {}

void TaskProgressBar::StartTask(const PMString& key) { Record(ProgressEvent::kTask, key, 0); }

namespace hostsdk {
std::vector<ProgressEvent> ProgressEvents() { return Events(); }
// Also switches the cancel countdown off, so set it after this call.
void ClearProgressEvents()
{
    Events().clear();
    gCancelAfter = -1;
}
void SetProgressCancelAfter(int32 checks) { gCancelAfter = checks; }
}  // namespace hostsdk
