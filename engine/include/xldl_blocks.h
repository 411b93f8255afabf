/* The two fixed-layout blocks exchanged with libxldl.so.
 *
 * Offsets and widths are in bytes from the start of the block; integers are
 * little-endian; texts are UTF-16LE, NUL-terminated within their field. A
 * text with no NUL inside its width is read within its width only.
 * Plain C so that any caller can include it. */
#ifndef KAVRIN_XLDL_BLOCKS_H
#define KAVRIN_XLDL_BLOCKS_H

/* Task parameter block: read by XL_CreateTask, which copies what it needs. */
enum XlParamLayout {
  XL_PARAM_SIZE = 26564,

  XL_PARAM_URL = 4, /* the link to download */
  XL_PARAM_URL_WIDTH = 4168,
  XL_PARAM_TEXT2 = 4172, /* sent as Referer */
  XL_PARAM_TEXT2_WIDTH = 4168,
  XL_PARAM_TEXT3 = 8340, /* sent as the Cookie header */
  XL_PARAM_TEXT3_WIDTH = 8192,
  XL_PARAM_FILE_NAME = 16532,
  XL_PARAM_FILE_NAME_WIDTH = 520,
  XL_PARAM_SAVE_FOLDER = 17572,
  XL_PARAM_SAVE_FOLDER_WIDTH = 520,

  XL_PARAM_FLAG1 = 18356, /* 1: one connection, to the original link only */
  XL_PARAM_FIXED_5 = 18360, /* always 5 */
  XL_PARAM_FLAG2 = 18364, /* 1: overwrite an existing file */
  XL_PARAM_FLAG3 = 18368, /* 1: start over, ignoring a partial file */
  XL_PARAM_FIXED_1 = 18372  /* always 1 */
};

/* Task information block: written by XL_QueryTaskInfoEx. */
enum XlInfoLayout {
  XL_INFO_SIZE = 1429,

  XL_INFO_STATUS = 0,        /* int32, one of XlTaskStatus */
  XL_INFO_CONNECTIONS = 4,   /* int32, connections transferring now */
  XL_INFO_FILE_NAME = 8,     /* UTF-16LE, the name actually saved under */
  XL_INFO_FILE_NAME_WIDTH = 520,
  XL_INFO_TOTAL_SIZE = 1048,      /* int64 bytes; 0 while unknown */
  XL_INFO_DOWNLOADED_SIZE = 1056, /* int64 bytes */
  XL_INFO_FRACTION = 1064,        /* float, 0.0 to 1.0 */
  XL_INFO_ERROR_CODE = 1072,      /* int32, one of XlErrorCode */
  XL_INFO_HTTP_STATUS = 1076,     /* int32, last HTTP status seen (0: none) */
  XL_INFO_ELAPSED_MS = 1104,      /* int64, time spent running */
  XL_INFO_RESUMED_SIZE = 1120,    /* int64, bytes already present at start */
  XL_INFO_WRITTEN_SIZE = 1128,    /* int64, bytes safely on disk */
  XL_INFO_SPEED = 1152,           /* int32 bytes/s, moving average over ~3 s */
  XL_INFO_RETRIES = 1156,         /* int32, attempts retried so far */
  XL_INFO_MAX_CONNECTIONS = 1160, /* int32, connections allowed now */
  XL_INFO_RANGE_SUPPORTED = 1164  /* int32 truth, server honours Range */
};

enum XlTaskStatus {
  XL_STATUS_CREATED = 0,
  XL_STATUS_FAILED = 1,
  XL_STATUS_PAUSED = 2,
  XL_STATUS_RUNNING = 3,
  XL_STATUS_COMPLETE = 4
};

#endif
