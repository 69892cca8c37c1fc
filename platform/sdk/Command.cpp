// The command base: its name comes from SetName or from the subclass.
#include "Command.h"

#include <memory>

PMString Command::GetName()
{
    if (fHasName)
        return fName;
    std::unique_ptr<PMString> made(CreateName());
    if (!made)
        return PMString();
    made->Translate();
    return *made;
}
