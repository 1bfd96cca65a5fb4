// The registration lists that fill the type table at every game start, in the
// order he_Init runs them, and the exit hooks of the first three. Each returns
// 0, or 1 when a registration is refused.
#pragma once

int he_RegisterEventsA();
int he_RegisterBaseHandlers();
int he_RegisterProductionHandlers();
int he_RegisterGraveyardHandlers();
int he_RegisterResearchHandlers();
int he_RegisterAssassinHandlers();
int he_RegisterGypsyHandlers();
int he_RegisterType162();
// The display entries of the action types into the scene view's table: the number taken.
int he_RegisterDisplays();
int ht_DisplayEntryCount();
int ht_DisplayEntryType(int n);
// The base list's types in their order.
int ht_BaseTypeCount();
int ht_BaseType(int n);

int he_ExitEventsA();
int he_ExitBaseHandlers();
int he_ExitProductionHandlers();
