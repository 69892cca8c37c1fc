// The observer base: leaving every subject on destruction keeps a subject
// from calling an observer that is gone.
#include "IObserver.h"
#include "ISubject.h"

CObserver::~CObserver() { hostsdk::ForgetObserver(this); }
