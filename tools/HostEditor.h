#pragma once

#include "HostInstance.h"
#include "HostReport.h"

// The plug-in's editor the way hosts treat it: opened and closed repeatedly, while audio is
// processed and parameters are automated, and on instances never prepared or given a rate of 0.
// It needs an X display (Xvfb will do) and is skipped without one. The cases with a second thread
// alone can be asked for: they are what a race detector should see.
enum class EditorCases { all, withOtherThreads };

void checkEditor (Report& report, const InstanceFactory& createInstance, EditorCases which);
