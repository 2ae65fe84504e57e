#include "HostEditor.h"

void checkEditor (Report& report, const InstanceFactory& createInstance)
{
    const auto instance = createInstance();
    report.check (instance != nullptr && instance->hasEditor(), "the plug-in has an editor");
}
