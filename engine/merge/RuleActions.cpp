#include "engine/merge/RuleActions.h"

#include <cstring>

#include "engine/requests/RequestWrappers.h"
#include "platform/mac/MacMemory.h"

namespace {

// Answer of the rules senders when no rules plug-in took a request.
constexpr int16 kNoRulesPlugIn = -1018;
constexpr int32 kRuleActionText = 4;   // offset of an entry's text

}  // namespace

Ptr NewActionList()
{
    Ptr list = NewPtr(kRuleActionListSize);
    if (list)
        std::memset(list, 0, 8);
    return list;
}

int16 ActionCount(const uint8* list)
{
    int16 count = 0;
    std::memcpy(&count, list, sizeof count);
    return count < 0 ? 0 : count > kRuleActionEntries ? int16(kRuleActionEntries) : count;
}

const uint8* ActionEntry(const uint8* list, int32 n) { return list + 2 + size_t(n) * kRuleActionEntrySize; }

int16 ActionKind(const uint8* entry)
{
    int16 kind = 0;
    std::memcpy(&kind, entry, sizeof kind);
    return kind;
}

std::string ActionText(const uint8* entry)
{
    const char* text = reinterpret_cast<const char*>(entry + kRuleActionText);
    return std::string(text, strnlen(text, size_t(kRuleActionTextSize)));
}

void ApplyDeferredTextRules(ITextModel* model, int32 start, int32 length, const uint8* actions, int32 recordNumber,
                            ConstStr255Param ruleName, int16* stop)
{
    if (!actions)
        return;
    const int16 count = ActionCount(actions);
    for (int16 i = 0; i < count; ++i) {
        const uint8* entry = ActionEntry(actions, i);
        const std::string text = ActionText(entry);
        int16 result = 0;
        switch (ActionKind(entry)) {
        case kRuleActionCharStyle:
            result = RequestDeferredCharStyle(model, start, length, text.c_str(), recordNumber, ruleName);
            break;
        case kRuleActionParaStyle:
            result = RequestDeferredParaStyle(model, start, length, text.c_str(), recordNumber, ruleName);
            break;
        case kRuleActionChangeCase:
            result = RequestDeferredChangeCase(model, start, length, text.c_str(), recordNumber, ruleName);
            break;
        default:
            continue;
        }
        if (result != 0 && result != kNoRulesPlugIn && stop)
            *stop |= 1;
    }
}
