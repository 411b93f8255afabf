/* libxldl.so: Kavrin's download engine, driven through seven calls.
 *
 * Every call may come from any thread and returns promptly: no network or
 * disk I/O happens on the caller's thread; transfers run on the engine's own
 * thread. Every call catches everything at the boundary. Before XL_Init,
 * after XL_UnInit, and for the handle 0 or an unknown handle, a call does
 * nothing and returns 0. Block layouts are in xldl_blocks.h. */
#ifndef KAVRIN_XLDL_H
#define KAVRIN_XLDL_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#include "xldl_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

#define XL_API __attribute__((visibility("default")))

/* Starts the engine thread. Non-zero on success (also when already running). */
XL_API int32_t XL_Init(void);

/* Stops every task (partial data and control records are kept) and the
 * engine thread. Non-zero when the engine was running. */
XL_API int32_t XL_UnInit(void);

/* Creates a task from a XL_PARAM_SIZE-byte block, which the engine copies
 * during the call; the caller keeps ownership. Returns a non-zero handle,
 * also for a link that cannot be downloaded: such a task fails when started
 * and reports its error code. 0 only when the engine is not running or the
 * block pointer is null. The task waits in status XL_STATUS_CREATED. */
XL_API uint32_t XL_CreateTask(const void* taskParamBlock);

/* Starts a created task or resumes a paused or failed one. Non-zero when the
 * handle names a task. */
XL_API int32_t XL_StartTask(uint32_t task);

/* Pauses a task: its connections close within a second, downloaded data and
 * the control record are kept for XL_StartTask. Non-zero for a known task. */
XL_API int32_t XL_StopTask(uint32_t task);

/* Writes a snapshot of the task into the caller's block, at most
 * XL_INFO_SIZE bytes, and returns non-zero; never waits for the transfer
 * thread. Bytes not listed in xldl_blocks.h are left untouched. */
XL_API int32_t XL_QueryTaskInfoEx(uint32_t task, void* taskInfoBlock);

/* Decodes a "thunder://" link (any letter case, anything before it ignored):
 * base64 of "AA" + link + "ZZ". link is UTF-16 ended by a zero unit; out
 * receives the decoded link with its zero unit. Returns non-zero on success,
 * 0 when the input is no such link or the result with its zero unit does not
 * fit count code units; never writes past count. */
XL_API int32_t XL_ParseThunderPrivateUrl(const char16_t* link, char16_t* out, int32_t count);

#ifdef __cplusplus
}
#endif

#endif
