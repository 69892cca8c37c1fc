// One command sequence around a fit or a tagging, named from a string key:
// ended (kept) when it goes out of scope, or aborted (rolled back, the
// global error cleared) on request.
#pragma once

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/ICommandSequence.h"
#include "platform/sdk/PMString.h"

class TextrimSequence {
public:
    explicit TextrimSequence(const char* key) : fSeq(CmdUtils::BeginCommandSequence())
    {
        if (fSeq && key) {
            PMString name(key);
            name.Translate();
            fSeq->SetName(name);
        }
    }
    TextrimSequence(const TextrimSequence&) = delete;
    TextrimSequence& operator=(const TextrimSequence&) = delete;
    ~TextrimSequence() { End(); }
    void End()
    {
        if (fSeq)
            CmdUtils::EndCommandSequence(fSeq);
        fSeq = nullptr;
    }
    void Abort()
    {
        if (fSeq)
            CmdUtils::AbortCommandSequence(fSeq);
        fSeq = nullptr;
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    }

private:
    ICommandSequence* fSeq;
};
