// Internal: asked by the engine before each thread start and each allocation.
#pragma once

bool engine_seam_thread_start_fails();
bool engine_seam_allocation_fails();
void engine_seam_count_thread_start();
void engine_seam_count_allocation();
