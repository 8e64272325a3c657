/*
 * Sums wall and processor time per name: a zz_clock reads both clocks when built and adds the
 * differences to a shared table when destroyed, and zz_dump empties that table.
 */
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/resource.h>
struct zz_acc { double wall = 0, cpu = 0; long n = 0; };
inline std::map<std::string, zz_acc>& zz_table() { static std::map<std::string, zz_acc> t; return t; }
/* User plus system time of the whole process, so four busy threads add about 40 ms of cpu in 10 ms
   of wall time. */
inline double zz_cpu() { rusage r; getrusage(RUSAGE_SELF, &r); return r.ru_utime.tv_sec + r.ru_stime.tv_sec + 1e-6 * (r.ru_utime.tv_usec + r.ru_stime.tv_usec); }
struct zz_clock {
    std::string name; std::chrono::steady_clock::time_point t0; double c0;
    explicit zz_clock(std::string n) : name(std::move(n)), t0(std::chrono::steady_clock::now()), c0(zz_cpu()) {}
    ~zz_clock() { auto& a = zz_table()[name]; a.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); a.cpu += zz_cpu() - c0; ++a.n; }
};
/* Without ZZ_TIMES in the environment, the totals are dropped unprinted. */
inline void zz_dump() { if (!std::getenv("ZZ_TIMES")) { zz_table().clear(); return; } for (auto& [k, v] : zz_table()) std::fprintf(stderr, "%-28s wall %7.1f ms cpu %7.1f ms n %ld\n", k.c_str(), 1e3 * v.wall, 1e3 * v.cpu, v.n); std::fprintf(stderr, "--\n"); zz_table().clear(); }
