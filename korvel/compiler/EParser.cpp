/*
 * Keeps the parser's logic count beside the failure text.
 */
#include "korvel/compiler/EParser.h"

EParser::EParser(int textId, int logicCount)
    : ETextFailure(textId), m_logicCount(logicCount)
{
}
