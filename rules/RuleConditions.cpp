// Condition evaluation: one condition's operand (a field of the record, the
// record, page or spread number, or the link data), its comparison values
// with their placeholders expanded, one of 34 operators; and a rule's
// conditions combined as all, any, or an expression of AND, OR and
// parentheses.
//
// Design notes. In expression mode each condition is evaluated at most once
// per rule, whatever the parentheses: its field look-up is a request to the
// main plug-in. The work area below holds one slot per condition and is
// reset for every rule; a group is reduced into its first slot, so the
// number of slots and of parentheses only falls, and a rule whose
// parentheses do not balance still ends (a closing count without an opening
// one is dropped, an opening count never closed is ignored).
#include <cstring>
#include <string>

#include "common/StringHelpers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"
#include "rules/RulesEngine.h"

namespace {

enum : int16 {
    kOpEquals = 1, kOpContains, kOpBeginsWith, kOpEndsWith, kOpIsEmpty, kOpNotEquals, kOpNotContains,
    kOpNotBeginsWith, kOpNotEndsWith, kOpIsNotEmpty, kOpEqualsAny, kOpContainsAny, kOpContainsAll,
    kOpBeginsWithAny, kOpEndsWithAny, kOpEqualsNone, kOpContainsNone, kOpNotContainsAll, kOpBeginsWithNone,
    kOpEndsWithNone, kOpIsOdd, kOpIsEven, kOpIsNotNumeric, kOpIsNumeric, kOpLessThanNumber,
    kOpGreaterThanNumber, kOpLessThanText, kOpGreaterThanText, kOpLongerThanValue, kOpShorterThanValue,
    kOpSameLengthAsValue, kOpLengthGreaterThan, kOpLengthLessThan, kOpLengthEquals,
};

using Bytes = std::string;

// The value in the operand's encoding: platform bytes, or UTF-8 when the
// link data and fields are UTF-8.
Bytes ValueBytes(ConstStringPtr value, uint16 encoding)
{
    Bytes raw(reinterpret_cast<const char*>(value + 1), value[0]);
    if (!encoding || raw.empty())
        return raw;
    PMString s;
    s.SetCString(raw.c_str());
    return s.GetUTF8String();
}

bool Contains(const Bytes& data, const Bytes& value) { return value.empty() || data.find(value) != Bytes::npos; }
bool BeginsWith(const Bytes& data, const Bytes& value)
{
    return data.size() >= value.size() && data.compare(0, value.size(), value) == 0;
}
bool EndsWith(const Bytes& data, const Bytes& value)
{
    return data.size() >= value.size() && data.compare(data.size() - value.size(), value.size(), value) == 0;
}

int32 TextLength(const Bytes& data, uint16 encoding)
{
    if (!encoding)
        return int32(data.size());
    int32 n = 0;
    for (unsigned char c : data)
        n += (c & 0xC0) != 0x80;
    return n;
}

void Lower(Bytes& s) { LowerCaseRuleText(reinterpret_cast<uint8*>(s.data()), int32(s.size())); }

// A Pascal copy of text cut to 255 bytes.
void ToPStr(const Bytes& s, Str255 out)
{
    const size_t n = s.size() < 255 ? s.size() : 255;
    out[0] = uint8(n);
    std::memcpy(out + 1, s.data(), n);
}

void OddEven(const Bytes& data, bool* odd, bool* even)
{
    *odd = *even = false;
    const Bytes d = data.substr(0, 255);
    if (!IsRuleNumber(reinterpret_cast<const uint8*>(d.data()), int32(d.size())))
        return;
    char last = 0;
    size_t i = 0;
    for (; i < d.size() && d[i] != '.'; ++i)
        if (d[i] >= '0' && d[i] <= '9')
            last = d[i];
    for (++i; i < d.size(); ++i)
        if (d[i] >= '1' && d[i] <= '9') {
            *odd = true;
            return;
        }
    if (!last) {
        *even = true;
        return;
    }
    *odd = (last - '0') % 2 == 1;
    *even = !*odd;
}

// The operand of a condition; false when there is none (the condition is
// then false) and *error set when the field look-up failed.
bool FetchOperand(const VXCVRuleCondition& c, Ptr* linkData, int32* linkLength, const RuleContext& context,
                  Bytes* out, int16* error)
{
    *error = 0;
    const uint8* req = context.request;
    switch (c.sourceKind) {
    case kRuleSourceField: {
        Ptr text = nullptr;
        int32 length = 0;
        if (LookupRecordText(c.fieldName, context, false, &text, &length) != 0) {
            *error = -1000;
            return false;
        }
        out->assign(text ? text : "", text && length > 0 ? size_t(length) : 0);
        if (text)
            DisposePtr(text);
        return true;
    }
    case kRuleSourceRecordNumber:
        *out = std::to_string(MapRecordNumber(req ? RecordAt<int32>(req, rule_request::kShownRecord) : 0));
        return true;
    case kRuleSourcePageNumber:
        *out = std::to_string(req ? RecordAt<int32>(req, rule_request::kShownPage) : 0);
        return true;
    case kRuleSourceSpreadNumber:
        *out = std::to_string(req ? RecordAt<int32>(req, rule_request::kShownSpread) : 0);
        return true;
    case kRuleSourceLinkData:
        if (!linkData || !*linkData || !linkLength)
            return false;
        out->assign(*linkData, size_t(*linkLength > 0 ? *linkLength : 0));
        return true;
    default:
        return false;
    }
}

// The next Pascal value of a values run, placeholders expanded and folded.
bool NextValue(const uint8*& p, const uint8* end, const VXCVRuleCondition& c, const RuleContext& context, Str255 out)
{
    if (p >= end || p + 1 + *p > end)
        return false;
    std::memcpy(out, p, size_t(*p) + 1);
    p += 1 + *p;
    ExpandRuleFieldPlaceholders(out, context.Record(), context.Item());
    if (!c.caseSensitive)
        LowerCaseRuleText(out + 1, out[0]);
    return true;
}

bool ListTest(int16 op, const Bytes& data, const Bytes& value)
{
    switch (op) {
    case kOpEqualsAny: case kOpEqualsNone:
        return data == value;
    case kOpContainsAny: case kOpContainsAll: case kOpContainsNone: case kOpNotContainsAll:
        return Contains(data, value);
    case kOpBeginsWithAny: case kOpBeginsWithNone:
        return BeginsWith(data, value);
    default:
        return EndsWith(data, value);
    }
}

bool EvaluateList(const VXCVRuleCondition& c, Bytes& data, const RuleContext& context)
{
    if (!c.caseSensitive && !data.empty())
        Lower(data);
    const uint8* p = c.values ? reinterpret_cast<const uint8*>(*c.values) : nullptr;
    const uint8* end = p ? p + GetHandleSize(c.values) : nullptr;
    Str255 value;
    bool any = false, result = false;
    while (NextValue(p, end, c, context, value)) {
        any = true;
        const bool test = ListTest(c.op, data, ValueBytes(value, context.encoding));
        switch (c.op) {
        case kOpEqualsAny: case kOpContainsAny: case kOpBeginsWithAny: case kOpEndsWithAny:
            result = test;
            if (test)
                return true;
            break;
        case kOpContainsAll:
            result = test;
            if (!test)
                return false;
            break;
        case kOpNotContainsAll:
            result = !test;
            if (!test)
                return true;
            break;
        default:   // the "none" operators: continue while the test fails
            result = !test;
            if (test)
                return false;
        }
    }
    return any && result;
}

bool EvaluateSingle(const VXCVRuleCondition& c, Bytes& data, const RuleContext& context)
{
    Str255 value = {0};
    const Size runSize = c.values ? GetHandleSize(c.values) : 0;
    if (runSize >= 2) {
        const uint8* run = reinterpret_cast<const uint8*>(*c.values);
        const uint8 n = run[0] < runSize ? run[0] : uint8(runSize - 1);
        value[0] = n;
        std::memcpy(value + 1, run + 1, n);
    }
    ExpandRuleFieldPlaceholders(value, context.Record(), context.Item());
    if (!c.caseSensitive) {
        LowerCaseRuleText(value + 1, value[0]);
        if (!data.empty())
            Lower(data);
    }
    const Bytes v = ValueBytes(value, context.encoding);
    const auto cmp = [&] {
        return CompareRuleText(reinterpret_cast<const uint8*>(data.data()), int32(data.size()),
                               reinterpret_cast<const uint8*>(v.data()), int32(v.size()));
    };
    const auto numeric = [](const Bytes& s) {
        const Bytes d = s.substr(0, 255);
        return IsRuleNumber(reinterpret_cast<const uint8*>(d.data()), int32(d.size()));
    };
    bool odd, even;
    switch (c.op) {
    case kOpEquals: return cmp() == 0;
    case kOpContains: return Contains(data, v);
    case kOpBeginsWith: return BeginsWith(data, v);
    case kOpEndsWith: return EndsWith(data, v);
    case kOpIsEmpty: return data.empty();
    case kOpNotEquals: return cmp() != 0;
    case kOpNotContains: return !Contains(data, v);
    case kOpNotBeginsWith: return !BeginsWith(data, v);
    case kOpNotEndsWith: return !EndsWith(data, v);
    case kOpIsNotEmpty: return !data.empty();
    case kOpIsOdd: OddEven(data, &odd, &even); return odd;
    case kOpIsEven: OddEven(data, &odd, &even); return even;
    case kOpIsNotNumeric: return !numeric(data);
    case kOpIsNumeric: return numeric(data);
    case kOpLessThanNumber:
    case kOpGreaterThanNumber: {
        if (!numeric(data) || !IsRuleNumber(value + 1, value[0]))
            return false;
        Str255 a;
        ToPStr(data, a);
        const int16 r = CompareRuleNumbers(a, value);
        return c.op == kOpLessThanNumber ? r < 0 : r > 0;
    }
    case kOpLessThanText: return cmp() < 0;
    case kOpGreaterThanText: return cmp() > 0;
    case kOpLongerThanValue: return TextLength(data, context.encoding) > value[0];
    case kOpShorterThanValue: return TextLength(data, context.encoding) < value[0];
    case kOpSameLengthAsValue: return TextLength(data, context.encoding) == value[0];
    case kOpLengthGreaterThan:
    case kOpLengthLessThan:
    case kOpLengthEquals: {
        int32 n = 0;
        PStrToNum(value, &n);
        const int32 length = TextLength(data, context.encoding);
        return c.op == kOpLengthGreaterThan ? length > n : c.op == kOpLengthLessThan ? length < n : length == n;
    }
    default:
        return false;
    }
}

// ---- The expression work area ------------------------------------------------------

struct ExpressionSlot {
    bool evaluated;
    bool value;
    int16 connector;   // 1 AND, 2 OR
    int16 open;
    int16 close;
    const VXCVRuleCondition* condition;
};

struct ExpressionArea {
    int32 count;
    ExpressionSlot slots[kMaxRuleConditions];
};
ExpressionArea gArea;

void Cancel(ExpressionSlot& s)
{
    const int16 m = s.open < s.close ? s.open : s.close;
    s.open = int16(s.open - m);
    s.close = int16(s.close - m);
}

bool SlotValue(ExpressionSlot& s, Ptr* linkData, int32* linkLength, const RuleContext& context)
{
    if (!s.evaluated) {
        s.value = EvaluateRuleCondition(*s.condition, linkData, linkLength, context) != 0;
        s.evaluated = true;
    }
    return s.value;
}

int16 EvaluateExpression(const VXCVRule& rule, Ptr* linkData, int32* linkLength, const RuleContext& context)
{
    std::memset(&gArea, 0, sizeof gArea);
    gArea.count = rule.conditionCount;
    for (int32 i = 0; i < gArea.count; ++i) {
        ExpressionSlot& s = gArea.slots[i];
        const VXCVRuleCondition& c = rule.conditions[i];
        s.condition = &c;
        s.connector = c.openParens >= 4 ? 2 : 1;
        s.open = int16(c.openParens >= 4 ? c.openParens - 4 : c.openParens);
        s.close = c.closeParens;
        if (s.open < 0)
            s.open = 0;
        if (s.close < 0)
            s.close = 0;
        Cancel(s);
    }
    for (;;) {
        int32 opening = -1, closing = -1;
        for (int32 i = 0; i < gArea.count; ++i) {
            if (gArea.slots[i].open > 0)
                opening = i;
            if (gArea.slots[i].close > 0) {
                closing = i;
                break;
            }
        }
        if (closing < 0)
            break;
        if (opening < 0) {
            gArea.slots[closing].close = 0;   // nothing opened it
            continue;
        }
        bool value = SlotValue(gArea.slots[opening], linkData, linkLength, context);
        for (int32 k = opening + 1; k <= closing; ++k) {
            const bool v = SlotValue(gArea.slots[k], linkData, linkLength, context);
            value = gArea.slots[k].connector == 1 ? value && v : value || v;
        }
        ExpressionSlot& first = gArea.slots[opening];
        first.value = value;
        first.evaluated = true;
        first.open = int16(first.open - 1);
        first.close = int16(gArea.slots[closing].close - 1);
        Cancel(first);
        const int32 removed = closing - opening;
        std::memmove(&gArea.slots[opening + 1], &gArea.slots[closing + 1],
                     sizeof(ExpressionSlot) * size_t(gArea.count - closing - 1));
        gArea.count -= removed;
    }
    bool value = SlotValue(gArea.slots[0], linkData, linkLength, context);
    for (int32 k = 1; k < gArea.count; ++k) {
        const bool v = SlotValue(gArea.slots[k], linkData, linkLength, context);
        value = gArea.slots[k].connector == 1 ? value && v : value || v;
    }
    return value ? 1 : 0;
}

}  // namespace

void LowerCaseRuleText(uint8* bytes, int32 length)
{
    for (int32 i = 0; i < length; ++i)
        if (bytes[i] >= 'A' && bytes[i] <= 'Z')
            bytes[i] = uint8(bytes[i] - 'A' + 'a');
}

int16 CompareRuleText(const uint8* data, int32 dataLength, const uint8* value, int32 valueLength)
{
    if (!data || !value)
        return !data && !value ? 0 : !data ? -1 : 1;
    const int32 n = dataLength < valueLength ? dataLength : valueLength;
    for (int32 i = 0; i < n; ++i)
        if (data[i] != value[i])
            return data[i] < value[i] ? -1 : 1;
    return dataLength == valueLength ? 0 : dataLength < valueLength ? -1 : 1;
}

bool IsRuleNumber(const uint8* bytes, int32 length)
{
    if (!bytes || length <= 0)
        return false;
    int32 i = 0;
    if (bytes[0] == '+' || bytes[0] == '-')
        i = 1;
    const int32 n = length - i;
    if (n == 0)
        return true;
    const uint8* s = bytes + i;
    if (n == 1 && s[0] == '.')
        return false;
    if (s[n - 1] == ',' || s[0] == ',')
        return false;
    int32 points = 0, digitsInGroup = 0, commas = 0;
    for (int32 k = 0; k < n; ++k) {
        const uint8 c = s[k];
        if (c >= '0' && c <= '9') {
            if (!points)
                ++digitsInGroup;
        } else if (c == ',') {
            if (points)
                return false;
            if (commas == 0 ? digitsInGroup > 3 : digitsInGroup != 3)
                return false;
            ++commas;
            digitsInGroup = 0;
        } else if (c == '.') {
            if (++points > 1)
                return false;
            if (commas && digitsInGroup != 3)
                return false;
        } else {
            return false;
        }
    }
    return points || !commas || digitsInGroup == 3;
}

int16 CompareRuleNumbers(ConstStringPtr a, ConstStringPtr b)
{
    struct Parsed {
        bool negative = false;
        std::string integer, fraction;
        bool hasFraction = false;
    };
    const auto parse = [](ConstStringPtr p) {
        Parsed r;
        bool afterPoint = false;
        for (int32 i = 1; i <= p[0]; ++i) {
            const char c = char(p[i]);
            if (c == '-')
                r.negative = true;
            else if (c == '.')
                afterPoint = true;
            else if (c >= '0' && c <= '9') {
                if (afterPoint) {
                    r.fraction += c;
                    r.hasFraction = true;
                } else if (!(c == '0' && r.integer.empty())) {
                    r.integer += c;
                }
            }
        }
        return r;
    };
    const Parsed x = parse(a), y = parse(b);
    if (x.negative != y.negative)
        return x.negative ? -1 : 1;
    const int16 sign = x.negative ? -1 : 1;
    int16 magnitude = 0;
    if (x.integer.size() != y.integer.size())
        magnitude = x.integer.size() > y.integer.size() ? 1 : -1;
    else if (x.integer != y.integer)
        magnitude = x.integer > y.integer ? 1 : -1;
    else if (x.hasFraction || y.hasFraction) {
        const size_t n = x.fraction.size() > y.fraction.size() ? x.fraction.size() : y.fraction.size();
        for (size_t i = 0; i < n && magnitude == 0; ++i) {
            const char dx = i < x.fraction.size() ? x.fraction[i] : '0';
            const char dy = i < y.fraction.size() ? y.fraction[i] : '0';
            if (dx != dy)
                magnitude = dx > dy ? 1 : -1;
        }
    }
    return int16(sign * magnitude);
}

int16 EvaluateRuleCondition(const VXCVRuleCondition& condition, Ptr* linkData, int32* linkLength,
                            const RuleContext& context)
{
    Bytes data;
    int16 error = 0;
    if (!FetchOperand(condition, linkData, linkLength, context, &data, &error))
        return error ? error : 0;
    const bool list = condition.op >= kOpEqualsAny && condition.op <= kOpEndsWithNone;
    return (list ? EvaluateList(condition, data, context) : EvaluateSingle(condition, data, context)) ? 1 : 0;
}

int16 EvaluateRuleConditions(const VXCVRule& rule, Ptr* linkData, int32* linkLength, const RuleContext& context)
{
    const int32 n = rule.conditionCount < kMaxRuleConditions ? rule.conditionCount : kMaxRuleConditions;
    // A rule without conditions never matches by test.
    if (n <= 0)
        return 0;
    if (rule.combineMode == kRuleCombineExpression) {
        if (n == 1)
            return EvaluateRuleCondition(rule.conditions[0], linkData, linkLength, context) == 1 ? 1 : 0;
        return EvaluateExpression(rule, linkData, linkLength, context);
    }
    int16 last = 0;
    for (int32 i = 0; i < n; ++i) {
        last = EvaluateRuleCondition(rule.conditions[i], linkData, linkLength, context);
        if (rule.combineMode == kRuleCombineAll && last == 0)
            return 0;
        if (rule.combineMode == kRuleCombineAny && last == 1)
            return 1;
    }
    return last;
}
