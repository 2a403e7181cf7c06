/*
 * Accepts a 200 answer as the service's own only when its body is all blanks or JSON text.
 */
#include "platform/net/httpresponse.h"

#include "platform/net/jsontext.h"

#include <algorithm>

bool HttpResponse::isServiceOk() const
{
    if (!isOk()) {
        return false;
    }
    // An empty body counts as blank, since all_of holds over no characters.
    const bool blank = std::all_of(body.cbegin(), body.cend(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    });
    return blank || JsonText::isJson(body);
}
