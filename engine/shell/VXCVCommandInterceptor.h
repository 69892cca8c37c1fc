// The main plug-in's command interceptor (implementation 0x1B9E10 on its own
// class): while installed on the session's command processor it stops every
// command of class 44813 that the host processes, schedules or executes. The
// engine's start-up does not install it; whoever needs it calls InstallSelf
// on an object of kVXCVCommandInterceptorBoss.
#pragma once

struct PlugInInfo;

// Adds the interceptor's class to the plug-in's class table.
void AddCommandInterceptorClass(PlugInInfo& info);
