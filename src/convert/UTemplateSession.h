#pragma once
// The session an interactive run leaves as the template of the next new session of its kind.
namespace quarrow {

class TConvertSession;
class TLogger;

// Writes `session` to "recent." + its extension in the application-data folder; a failure is
// only logged.
void WriteTemplateSession(TConvertSession& session, TLogger& log);

}  // namespace quarrow
