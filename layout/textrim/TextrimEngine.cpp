// The copy-fit engine (see TextrimEngine.h). Measurement is the host's: the
// frame list says which characters the frames hold, the compose scanner
// gives the composed lines; both compose the story again when it changed.
//
// Outline of one fit:
//   truncate (modes 5 and 6 shorten or watch wrapped paragraphs)
//   -> overset? shrink : grow      (nothing to do: end, answer 1)
//   -> passes over the ranked steps, one application at a time,
//      measuring after each
//   -> fits (shrink) / overflowed and stepped back (grow)  : end, answer 1
//   -> a host command failed, automatic leading             : abort, answer 0
//   -> steps exhausted, still overset                       : end, 0xF4B0A
#include "layout/textrim/TextrimEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "layout/textrim/TextrimIDs.h"
#include "layout/textrim/TextrimSequence.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IComposeScanner.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/ProgressBar.h"

using namespace textrim_status;

namespace {

BaseProgressBar* gProgress = nullptr;
bool gCancelled = false;

constexpr double kTolerance = 1e-9;
constexpr int32 kWhiteSpaceReadLimit = 1000;
constexpr int32 kChunk = 256;
// Applications of one step in one fit. Sound settings stay far below it (size
// 1 to 150 pt by 0.1 is 1,490); a tiny increment would otherwise keep the
// server stepping for hours.
constexpr int32 kMaxApplications = 2000;

struct KindInfo {
    ClassID cls;
    ClassID strand;
    double fallback;   // what the composer uses where the text has no such attribute
};
bool KindOf(int16 kind, KindInfo* info)
{
    switch (kind) {
    case 1: *info = {kTextAttrTrackingBoss, kCharAttrStrandBoss, 0.0}; return true;
    case 2: *info = {kTextAttrXScaleBoss, kCharAttrStrandBoss, 1.0}; return true;
    case 3: *info = {kTextAttrPointSizeBoss, kCharAttrStrandBoss, 12.0}; return true;
    case 4: *info = {kTextAttrLeadingBoss, kCharAttrStrandBoss, -1.0}; return true;
    case 5: *info = {kTextAttrSpaceBeforeBoss, kParaAttrStrandBoss, 0.0}; return true;
    case 6: *info = {kTextAttrSpaceAfterBoss, kParaAttrStrandBoss, 0.0}; return true;
    default: return false;
    }
}

bool IsBreak(char16_t c) { return c == 0x0D || c == 0x0A; }

// Unicode's White_Space characters.
bool IsWhiteSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The frames' answer: whether the story has frames, and the index of the
// last character they hold (thread start - 1 when they hold none).
struct Held {
    bool frames = false;
    int32 last = -1;
};
Held LastHeld(const TextrimThread& t)
{
    Held h;
    InterfacePtr<IFrameList> shownIn(t.db, t.FramedStory(), IID_IFRAMELIST);
    InterfacePtr<IFrameList> frames(t.db, t.story, IID_IFRAMELIST);
    InterfacePtr<ITextModel> model(t.db, t.story, IID_ITEXTMODEL);
    if (!shownIn || !frames || !model || shownIn->GetFrameCount() == 0)
        return h;
    h.frames = true;
    const int32 composed = frames->GetLastComposedIndex();   // one past the last held
    const int32 textLength = model->TotalLength() - 1;
    h.last = composed >= textLength ? model->TotalLength() - 1 : composed - 1;
    h.last = std::min(h.last, t.End() - 1);
    return h;
}

std::vector<ComposedLine> LinesOf(const TextrimThread& t)
{
    std::vector<ComposedLine> lines;
    InterfacePtr<IComposeScanner> scanner(t.db, t.story, IID_ICOMPOSESCANNER);
    if (!scanner)
        return lines;
    const int32 n = scanner->GetLineCount();
    for (int32 i = 0; i < n; ++i) {
        ComposedLine l;
        if (scanner->GetLine(i, &l) && l.textStart >= t.start && l.textStart < t.End() && l.textSpan > 0)
            lines.push_back(l);
    }
    return lines;
}

std::u16string TextOf(const TextrimThread& t, int32 from, int32 to)
{
    InterfacePtr<ITextModel> model(t.db, t.story, IID_ITEXTMODEL);
    std::u16string text;
    for (int32 at = from; model && at < to; at += kChunk)
        text += model->GetText(at, std::min(kChunk, to - at));
    return text;
}

// The first composed line that runs on to another line of its paragraph:
// the index of the character to delete to pull that paragraph back by one
// (the one before its break, or before the closing character), -1 when none.
int32 FindWrappedParagraphEnd(const TextrimThread& t)
{
    const std::vector<ComposedLine> lines = LinesOf(t);
    const std::u16string text = TextOf(t, t.start, t.End());
    auto at = [&](int32 i) { return text[size_t(i - t.start)]; };
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const ComposedLine& l = lines[i];
        const int32 lastOfLine = l.textStart + l.textSpan - 1;
        if (lastOfLine >= t.End() - 1 || IsBreak(at(lastOfLine)))
            continue;
        int32 b = lastOfLine + 1;
        while (b < t.End() - 1 && !IsBreak(at(b)))
            ++b;
        return b - 1;   // b is the break, or the closing character
    }
    return -1;
}

ErrorCode DeleteOne(const TextrimThread& t, int32 index)
{
    InterfacePtr<ITextModelCmds> cmds(t.db, t.story, IID_ITEXTMODELCMDS);
    InterfacePtr<ICommand> cmd(cmds ? cmds->DeleteCmd(index, 1) : nullptr);
    const ErrorCode err = cmd ? CmdUtils::ProcessCommand(cmd) : kFailure;
    if (err != kSuccess)
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);   // the fit goes on without this deletion
    return err;
}

// Fit mode 5: one line per paragraph, then the story's length. Answers
// whether the first phase deleted anything; t.length follows the deletions.
bool Truncate(TextrimThread* t)
{
    bool deleted = false;
    for (int32 guard = t->length; guard > 0 && t->length >= 2; --guard) {
        const int32 index = FindWrappedParagraphEnd(*t);
        if (index < t->start)
            break;
        if (DeleteOne(*t, index) != kSuccess)
            return deleted;
        deleted = true;
        --t->length;
    }
    while (t->length >= 2) {
        const Held h = LastHeld(*t);
        if (!h.frames || h.last == t->End() - 1)
            break;
        if (DeleteOne(*t, t->End() - 2) != kSuccess)
            break;
        --t->length;
    }
    return deleted;
}

double ValueAt(const TextrimThread& t, const KindInfo& k, int32 position)
{
    InterfacePtr<ITextModel> model(t.db, t.story, IID_ITEXTMODEL);
    InterfacePtr<IAttributeStrand> strand(
        model ? static_cast<IAttributeStrand*>(model->QueryStrand(k.strand, IID_IATTRIBUTESTRAND)) : nullptr);
    InterfacePtr<ITextAttrRealNumber> value(
        strand ? static_cast<ITextAttrRealNumber*>(strand->QueryAttributeAt(position, k.cls, IID_ITEXTATTRREALNUMBER))
               : nullptr);
    return value ? double(value->GetRealNumber()) : k.fallback;
}

// The runs of the kind's strand from the thread start to its last character.
template <class Visit>
void ForEachRun(const TextrimThread& t, const KindInfo& k, Visit visit)
{
    InterfacePtr<ITextModel> model(t.db, t.story, IID_ITEXTMODEL);
    if (!model)
        return;
    const int32 last = t.End() - 1;
    for (int32 pos = t.start; pos < last;) {
        int32 s = 0, l = 0;
        model->GetStrandRunRange(k.strand, pos, &s, &l);
        const int32 end = std::max(pos + 1, std::min(s + l, last));
        if (!visit(pos, end - pos))
            return;
        pos = end;
    }
}

ErrorCode ApplyValue(const TextrimThread& t, const KindInfo& k, int32 start, int32 length, double value,
                     bool undoable)
{
    InterfacePtr<ITextAttrRealNumber> attr(CreateObject2<ITextAttrRealNumber>(k.cls, IID_ITEXTATTRREALNUMBER));
    InterfacePtr<ITextModelCmds> cmds(t.db, t.story, IID_ITEXTMODELCMDS);
    if (!attr || !cmds)
        return kFailure;
    attr->SetRealNumber(value);
    AttributeBossList list;
    list.ApplyAttribute(attr);
    InterfacePtr<ICommand> cmd(cmds->ApplyCmd(start, length, list, k.strand));
    if (!cmd)
        return kFailure;
    if (!undoable)
        cmd->SetUndoability(ICommand::kAutoUndo);
    return CmdUtils::ProcessCommand(cmd);
}

struct Recorded {
    double value;
    int32 length;
};

std::vector<Recorded> RecordValues(const TextrimThread& t, int16 kind)
{
    std::vector<Recorded> values;
    KindInfo k;
    if (KindOf(kind, &k))
        ForEachRun(t, k, [&](int32 pos, int32 len) {
            values.push_back({ValueAt(t, k, pos), len});
            return true;
        });
    return values;
}

void ApplyTextrimAttributes(const TextrimThread& t, int16 kind, const std::vector<Recorded>& values)
{
    KindInfo k;
    if (!KindOf(kind, &k))
        return;
    int32 pos = t.start;
    for (const Recorded& r : values) {
        if (pos >= t.End() - 1)
            break;
        ApplyValue(t, k, pos, r.length, r.value, false);
        pos += r.length;
    }
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);   // putting back is best effort
}

// One application; *changes counts the runs that took a new value.
int16 ApplyTextrimStep(const TextrimThread& t, int16 direction, const TextrimStep& step, int16 limitMode,
                       int32* status, int32* changes)
{
    KindInfo k;
    if (!KindOf(step.kind, &k))
        return 0;
    bool autoLeading = false;
    ForEachRun(t, k, [&](int32 pos, int32 len) {
        double value;
        if (limitMode) {
            value = direction == 2 ? step.minimum : step.maximum;
            *status = kAtLimit;
        } else {
            const double current = ValueAt(t, k, pos);
            if (step.kind == 4 && current == -1.0) {
                autoLeading = true;
                return false;
            }
            value = direction == 1 ? current + step.increment : current - step.increment;
            // Steps of 0.01 do not add up exactly: a hair past a limit is the limit.
            if (std::fabs(value - step.minimum) < kTolerance)
                value = step.minimum;
            if (std::fabs(value - step.maximum) < kTolerance)
                value = step.maximum;
            // An increment too small to move the value would step forever.
            if (value == current) {
                *status = kAtLimit;
                return true;
            }
        }
        if (value < step.minimum || value > step.maximum) {
            *status = kAtLimit;
            return true;
        }
        InterfacePtr<ITextAttrRealNumber> probe(CreateObject2<ITextAttrRealNumber>(k.cls, IID_ITEXTATTRREALNUMBER));
        PMReal lo = 0, hi = 0;
        if (probe && probe->GetValidRange(&lo, &hi) && (value < lo || value > hi)) {
            *status = kAtLimit;
            return true;
        }
        const ErrorCode err = ApplyValue(t, k, pos, len, value, true);
        if (err != kSuccess) {
            *status = err;
            return false;
        }
        if (!limitMode)
            *status = 0;
        ++*changes;
        return true;
    });
    if (autoLeading) {
        *status = kAutoLeading;
        return 0;
    }
    return 1;
}

bool UserCancelled()
{
    if (!gProgress) {
        gCancelled = false;
        return false;
    }
    if (gProgress->WasCancelled(0))
        gCancelled = true;
    return gCancelled;
}

bool StepUsable(const TextrimStep& s)
{
    KindInfo k;
    return s.active != 0 && KindOf(s.kind, &k) && std::isfinite(s.increment) && s.increment > 0 &&
           std::isfinite(s.minimum) && std::isfinite(s.maximum) && s.minimum <= s.maximum;
}

}  // namespace

bool CheckTextrimSettings(const prm& settings)
{
    for (const TextrimStep& s : settings.steps)
        if (s.active != 0 && !StepUsable(s))
            return false;
    return true;
}

void SetTextrimProgress(BaseProgressBar* bar) { gProgress = bar; }

bool GetTextrimMainThread(IDataBase* db, UID story, TextrimThread* thread)
{
    InterfacePtr<ITextModel> model(db, story, IID_ITEXTMODEL);
    int32 start = 0, length = 0;
    if (!model || !model->GetStoryThreadRange(0, &start, &length))
        return false;
    *thread = TextrimThread{db, story, start, length};
    return true;
}

// A frame that holds none of its text oversets as much as one that holds a
// part; only a story without frames has nothing to overset.
int16 IsTextOverset(const TextrimThread& t, int16 ignore)
{
    const Held h = LastHeld(t);
    if (!h.frames || h.last == t.End() - 1)
        return 0;
    if (!ignore)
        return 1;
    const int32 from = std::max(h.last + 1, t.start);
    const int32 to = t.End() - 1;   // the closing character is not text
    if (to - from > kWhiteSpaceReadLimit)
        return 1;
    const std::u16string text = TextOf(t, from, to);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (!IsWhiteSpace(c))
            return 1;
    }
    return 0;
}

int16 HasWrappedParagraph(const TextrimThread& t) { return t.length >= 2 && FindWrappedParagraphEnd(t) >= 0; }

int16 FitTextrimStory(const TextrimThread& thread, const prm* settings, int32 limitMode, int32 ignore,
                      int32* status, int16* adjusted, int16* truncated)
{
    int32 localStatus = 0;
    int16 localAdjusted = 0, localTruncated = 0;
    if (!status)
        status = &localStatus;
    if (!adjusted)
        adjusted = &localAdjusted;
    if (!truncated)
        truncated = &localTruncated;
    *status = 0;
    *adjusted = *truncated = 0;
    if (!settings || thread.length < 2)
        return 1;

    TextrimThread t = thread;
    TextrimSequence seq(textrim_keys::kFitStory);
    int16 mode = settings->fitMode;
    const bool watchWraps = mode == 6;
    bool wrapped = false;
    if (watchWraps) {
        wrapped = HasWrappedParagraph(t);
        mode = 1;
    } else if (mode == 5) {
        if (Truncate(&t))
            *truncated = *adjusted = 1;
        mode = 1;
    }
    bool over = IsTextOverset(t, int16(ignore));
    const bool shrink = over || wrapped;
    if ((shrink && mode == 2) || (!shrink && mode == 1))
        return 1;
    const int16 direction = shrink ? 2 : 1;
    const int16 strategy = settings->strategy;

    std::array<int, 6> ranked{0, 1, 2, 3, 4, 5};
    std::stable_sort(ranked.begin(), ranked.end(), [&](int a, int b) {
        return std::min(settings->steps[a].order, 7) < std::min(settings->steps[b].order, 7);
    });
    bool anyActive = false;
    std::array<std::vector<Recorded>, 6> recorded;
    for (int i = 0; i < 6; ++i)
        if (StepUsable(settings->steps[i])) {
            anyActive = true;
            recorded[size_t(i)] = RecordValues(t, settings->steps[i].kind);
        }
    if (!anyActive) {
        *status = kNoActiveStep;
        return 0;
    }
    *adjusted = 1;

    auto fits = [&] { return !over && !wrapped; };
    auto measure = [&] {
        over = IsTextOverset(t, int16(ignore));
        if (watchWraps)
            wrapped = HasWrappedParagraph(t);
    };
    // Growing: the step that overflowed takes its last increment back.
    auto overflowed = [&](const TextrimStep& step) -> int16 {
        if (limitMode)
            return 1;
        int32 changes = 0;
        ApplyTextrimStep(t, 2, step, 0, status, &changes);
        if (*status == kAtLimit)
            *status = 0;
        measure();
        if (!over)
            return 1;
        if (*status == 0)
            *status = kDoesNotFit;
        return 0;
    };

    std::array<int32, 6> applications{};
    for (;;) {
        int32 passChanges = 0;
        bool cancelled = false;
        for (size_t r = 0; r < ranked.size(); ++r) {
            if (UserCancelled()) {
                cancelled = true;
                break;
            }
            const TextrimStep& step = settings->steps[ranked[r]];
            if (!StepUsable(step))
                continue;
            bool restart = false;
            for (;;) {
                if (applications[size_t(ranked[r])]++ >= kMaxApplications) {
                    *status = kAtLimit;
                    break;
                }
                int32 changes = 0;
                const int16 applied = ApplyTextrimStep(t, direction, step, int16(limitMode), status, &changes);
                passChanges += changes;
                if (!applied)
                    break;
                measure();
                if (!shrink && over)
                    return overflowed(step);
                if (shrink && fits()) {
                    if (*status == kAtLimit)
                        *status = 0;
                    return 1;
                }
                if (*status != 0 || strategy == 4 || changes == 0)
                    break;
                if (strategy == 1) {
                    restart = true;
                    break;
                }
            }
            if (shrink && fits()) {
                if (*status == kAtLimit)
                    *status = 0;
                return 1;
            }
            if (!shrink && over)
                return overflowed(step);
            if (restart) {
                r = size_t(-1);   // the pass starts again from the first ranked step
                continue;
            }
            if (*status == kAtLimit) {
                if (strategy == 1 || strategy == 2) {
                    ApplyTextrimAttributes(t, step.kind, recorded[size_t(ranked[r])]);
                    measure();
                }
            } else if (*status != 0) {
                seq.Abort();   // a failed host command or automatic leading undoes the whole fit
                return 0;
            }
        }
        measure();
        if (cancelled || gCancelled) {
            *status = kCancelled;
            break;
        }
        // A pass that changed nothing would change nothing the next time.
        if (*status != 0 || passChanges == 0 || limitMode)
            break;
        if (!shrink && over)
            break;
        if (shrink && fits())
            break;
    }

    if (!limitMode) {
        if (!over)
            return 1;
        if (*status == 0 || *status == kAtLimit)
            *status = kDoesNotFit;
        return 0;
    }
    if (shrink && fits())
        return 1;
    if (*status == 0 || *status == kAtLimit)
        *status = kDoesNotFit;
    seq.Abort();
    return 0;
}
