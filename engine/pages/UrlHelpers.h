// Asset names given as URLs: the tests that recognise them, and the
// resolution of a "get:" URL, whose text names the asset's real URL, through
// the URL service plug-in. The download itself is the asset code's.
//
//   "http:" / "https:"           a resource to download
//   "get:http:" / "get:https:"   a resource whose text is the asset's URL
// Schemes are compared without regard to case.
#pragma once

#include "platform/sdk/PMString.h"

bool IsHttpURL(const PMString& text);
// With strip set, a match loses its first four characters ("get:").
bool IsGetHttpURL(PMString& text, bool strip);
// IsHttpURL or IsGetHttpURL (nothing stripped). The force flag is taken for
// the callers and does not change the answer.
bool IsURLAsset(const PMString& text, bool force);

// Asks the URL service for the text at `url`. Answers 0 with that text (UTF-8)
// in `out` when it begins with "http" in lower case, -1 when it does not, or
// the request's failure (-1708 when no service took it or the fetch failed).
// `out` is left as it was unless 0 is answered.
int16 ResolveURL(const PMString& url, PMString& out);
