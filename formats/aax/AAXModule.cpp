// The exports of the AAX module. A host loads it, hands over its services, asks for the
// description, and creates instances through the functions the description registers.
#include "AAX_CIPlugParameters.h"
#include "IPlugAAX_Describe.h"

#define TO_AAX_EXPORT extern "C" __attribute__((visibility("default")))

TO_AAX_EXPORT AAX_Result ACFStartup(AAX_IHostServices* services) {
  AAX_SetHostServices(services);
  return AAX_SUCCESS;
}

TO_AAX_EXPORT AAX_Result ACFRegisterPlugin(AAX_ICollection* collection) {
  return aaxentry::DescribeEffects(collection);
}

TO_AAX_EXPORT AAX_Result ACFShutdown() {
  AAX_SetHostServices(nullptr);
  return AAX_SUCCESS;
}
