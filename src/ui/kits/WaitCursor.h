#pragma once

// The wait cursor is set and reset, never stacked: "on" twice and "off" once leaves the arrow.
//
//   SetWaitCursor(true);  ... SetWaitCursor(false);
//   { CWaitCursor wait; ... }   // on for a scope; ends it even if an inner call ended it first

void SetWaitCursor(bool on);
bool IsWaitCursorOn();

class CWaitCursor
{
public:
    CWaitCursor() { SetWaitCursor(true); }
    ~CWaitCursor() { SetWaitCursor(false); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
