#pragma once

#include "foundation/LogFile.h"

// Indents the log's lines by one level for the life of the object, however a target ends.
class CLogIndent
{
public:
    CLogIndent() { theLog.Indent(); }
    ~CLogIndent() { theLog.Unindent(); }
    CLogIndent(const CLogIndent&) = delete;
    CLogIndent& operator=(const CLogIndent&) = delete;
};
