// libxml2's process-wide set-up, shared by every reader of the store that parses XML (the
// dictionary reader, the XML table data).
//
// libxml2 must be initialised once before any thread uses it, and may be cleaned up only when the
// whole process is done with it; a library cannot know that, so the store never cleans it up.
#pragma once

// Initialises libxml2 for the process exactly once, whatever thread asks first. Every reader of
// the store calls it before its first libxml2 call.
void InitXmlParserOnce();
