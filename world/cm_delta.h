// Delta, value-list and field commands: patches of the bytes of a person,
// building or object record, applied alike on every machine.
#pragma once
#include "world/cm_record.h"

// Delta list (types 22 and 23).
void cm_DeltaBegin(const void* base, int32_t thing);
// Entry of differences new - base (wrapping in the element width); 1 when refused.
int cm_DeltaAdd(int size, int count, int offset, const void* newValues);
int cm_DeltaAddRaw(int size, int count, int offset, const void* differences);
int cm_DeltaSet(int size, int count, int offset, const void* values);
int cm_RequestApplyDelta();
int cm_RequestSetValues();

// Value list (type 24).
void cm_ListBegin(const void* person);
int cm_ListAdd(int index, float amount);
int cm_RequestAddAttributes();

int cm_RequestSetFlags(int32_t thing, int offset, int width, uint32_t setBits, uint32_t clearBits);
int cm_RequestAddFloat(int32_t thing, int offset, float amount);

int cm_ExApplyDelta(cm_Command* record, cm_CmdStatus* status);
int cm_ExSetValues(cm_Command* record, cm_CmdStatus* status);
int cm_ExAddAttributes(cm_Command* record, cm_CmdStatus* status);
int cm_ExSetFlags(cm_Command* record, cm_CmdStatus* status);
int cm_ExAddFloat(cm_Command* record, cm_CmdStatus* status);
int cm_CheckApplyDelta(cm_Command* record);
int cm_CheckSetFlags(cm_Command* record);

// Whether a patch of length bytes at offset stays inside the record of the
// identifier and touches none of its structural fields (gm_records.h).
bool cm_PatchAllowed(int32_t thing, int offset, int length);
