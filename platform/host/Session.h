// Host-side set-up of the session, workspace and application classes.
#pragma once

namespace host {
void DefineSessionClasses();
bool CreateSession();
void ReleaseSession();
}
