// Alerts of the host. A server has no one to answer, so alerts never block:
// each is recorded in AlertLog (tests read it) and written as one line to
// stderr and to the host log file when one is set. Questions answer the
// configured button. Translatable texts are translated before they are shown.
// While show-alerts is off, alerts are recorded as suppressed and not shown;
// a suppressed question answers its default button.
#pragma once

#include <string>
#include <vector>

#include "PMString.h"

class CAlert {
public:
    enum IconType : int16 { eNoIcon = 0, eErrorIcon = 1, eWarningIcon = 2, eInformationIcon = 3, eQuestionIcon = 4 };

    static void ErrorAlert(const PMString& message);
    static void WarningAlert(const PMString& message);
    static void InformationAlert(const PMString& message);
    // A button with an empty title is absent (the others keep their numbers);
    // with none at all the alert has "OK". Answers the 1-based button chosen.
    static int16 ModalAlert(const PMString& message, const PMString& button1, const PMString& button2,
                            const PMString& button3, int16 defaultButton, int16 iconType);

    static void SetShowAlerts(bool16 show);
    static bool16 GetShowAlerts();
};

enum class AlertKind { Error, Warning, Information, Question };

struct AlertRecord {
    AlertKind kind;
    std::string text;                  // UTF-8, translated
    std::vector<std::string> buttons;  // UTF-8, translated, by number; an empty title is no button; "OK" for plain alerts
    int16 defaultButton;
    int16 iconType;
    int16 answer;                      // 1-based button chosen
    bool suppressed;                   // show-alerts was off
};

namespace AlertLog {
const std::vector<AlertRecord>& Records();
void Clear();
// The button questions answer (default 1). When the alert has no such button
// (or 0 is set) the default button answers, and when that is missing too, the
// first button there. Setting it drops the queued answers.
void SetQuestionAnswer(int16 button);
// Answers for the next questions, one each in order; once they are used up
// the configured button answers again.
void QueueQuestionAnswers(const std::vector<int16>& buttons);
int16 GetQuestionAnswer();
void SetLogFile(const std::string& posixPath);   // appended to; empty: none
void SetEchoToStderr(bool on);                    // default on
}
