// Iterative parse of outside JSON (see JSONText.h).
#include "common/JSONText.h"

bool ParseJSONText(rapidjson::Document* json, const char* text, size_t length)
{
    json->Parse<rapidjson::kParseIterativeFlag>(text ? text : "", text ? length : 0);
    return !json->HasParseError();
}
