// Alerts on a server: recorded, logged, never waited for.
#include "CAlert.h"

#include <cstdio>
#include <deque>

namespace {

struct AlertState {
    std::vector<AlertRecord> records;
    int16 questionAnswer = 1;
    std::deque<int16> queued;
    bool showAlerts = true;
    bool echo = true;
    std::string logFile;
};

AlertState& State()
{
    static AlertState s;
    return s;
}

std::string Shown(const PMString& s)
{
    PMString t(s);
    t.Translate();
    return t.GetUTF8String();
}

const char* KindName(AlertKind k)
{
    switch (k) {
    case AlertKind::Error: return "error";
    case AlertKind::Warning: return "warning";
    case AlertKind::Information: return "information";
    case AlertKind::Question: return "question";
    }
    return "alert";
}

void Emit(const AlertRecord& r)
{
    AlertState& st = State();
    // One line per alert: line breaks inside the text are shown as spaces.
    std::string line = std::string("alert ") + KindName(r.kind) + (r.suppressed ? " (suppressed)" : "") + ": ";
    for (char c : r.text)
        line.push_back(c == '\r' || c == '\n' ? ' ' : c);
    if (r.kind == AlertKind::Question) {
        line += " [";
        for (size_t i = 0; i < r.buttons.size(); ++i)
            line += (i ? "|" : "") + r.buttons[i];
        line += "] -> " + std::to_string(r.answer);
    }
    line.push_back('\n');
    if (st.echo && !r.suppressed)
        std::fputs(line.c_str(), stderr);
    if (!st.logFile.empty()) {
        if (std::FILE* f = std::fopen(st.logFile.c_str(), "ab")) {
            std::fputs(line.c_str(), f);
            std::fclose(f);
        }
    }
}

bool Present(const std::vector<std::string>& buttons, int16 n)
{
    return n >= 1 && n <= int16(buttons.size()) && !buttons[size_t(n - 1)].empty();
}

int16 Record(AlertKind kind, const PMString& message, std::vector<std::string> buttons, int16 defaultButton,
             int16 iconType)
{
    AlertState& st = State();
    AlertRecord r{kind, Shown(message), std::move(buttons), defaultButton, iconType, 1, !st.showAlerts};
    int16 answer = st.questionAnswer;
    // A hidden question is never asked, so it takes no queued answer.
    if (kind == AlertKind::Question && !r.suppressed && !st.queued.empty()) {
        answer = st.queued.front();
        st.queued.pop_front();
    }
    if (r.suppressed || !Present(r.buttons, answer))
        answer = r.defaultButton;
    for (int16 n = 1; !Present(r.buttons, answer) && n <= int16(r.buttons.size()); ++n)
        answer = n;   // the default names no button: the first one there
    r.answer = answer;
    st.records.push_back(r);
    Emit(st.records.back());
    return answer;
}

}  // namespace

void CAlert::ErrorAlert(const PMString& message) { Record(AlertKind::Error, message, {"OK"}, 1, eErrorIcon); }
void CAlert::WarningAlert(const PMString& message) { Record(AlertKind::Warning, message, {"OK"}, 1, eWarningIcon); }
void CAlert::InformationAlert(const PMString& message)
{
    Record(AlertKind::Information, message, {"OK"}, 1, eInformationIcon);
}

int16 CAlert::ModalAlert(const PMString& message, const PMString& button1, const PMString& button2,
                         const PMString& button3, int16 defaultButton, int16 iconType)
{
    // Buttons keep their numbers: an empty title is a missing button, and an
    // alert without any shows "OK".
    std::vector<std::string> buttons;
    for (const PMString* b : {&button1, &button2, &button3})
        buttons.push_back(Shown(*b));
    while (!buttons.empty() && buttons.back().empty())
        buttons.pop_back();
    if (buttons.empty())
        buttons.push_back("OK");
    return Record(AlertKind::Question, message, std::move(buttons), defaultButton, iconType);
}

void CAlert::SetShowAlerts(bool16 show) { State().showAlerts = show != 0; }
bool16 CAlert::GetShowAlerts() { return State().showAlerts; }

namespace AlertLog {
const std::vector<AlertRecord>& Records() { return State().records; }
void Clear() { State().records.clear(); }
void SetQuestionAnswer(int16 button)
{
    State().questionAnswer = button;
    State().queued.clear();
}
void QueueQuestionAnswers(const std::vector<int16>& buttons)
{
    State().queued.insert(State().queued.end(), buttons.begin(), buttons.end());
}
int16 GetQuestionAnswer() { return State().questionAnswer; }
void SetLogFile(const std::string& posixPath) { State().logFile = posixPath; }
void SetEchoToStderr(bool on) { State().echo = on; }
}  // namespace AlertLog
