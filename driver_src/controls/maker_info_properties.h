// The maker's identity sets, get only: INFO answers identity texts in fixed records (vendor, model
// and serial number, the driver version text), DESCRIPTOR the driver record and the camera record
// with UTF-16 names. Both zero-fill the record first. Passive level; they read what start-up and
// discovery left in the device extension, which nothing changes afterwards, so they take no lock.
#pragma once

#include "driver_src/controls/standard_properties.h"

void GetMakerInfo(PropertyRequest& request);
void GetMakerDescriptor(PropertyRequest& request);
