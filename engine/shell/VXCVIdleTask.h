// The engine's idle task (VXCVIdleTask.cpp): the host calls it every 500 ms;
// the status request can also run one of its steps inside the request.
#pragma once

// One step of the idle task; nothing while a step is already running (a
// nested tick, or a request sent from inside a step).
void RunEngineIdleStep();
