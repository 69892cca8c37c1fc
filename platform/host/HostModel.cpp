// The classes of the host's document model: documents, spreads, pages, layers
// and page items, defined when the host starts.
#include "platform/sdk/HostObject.h"

namespace host {

void DefineHostClasses() {}

}  // namespace host
