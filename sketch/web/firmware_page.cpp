/*
 * Runs the firmware upload flow: a GET serves the upload form, and a POST streams one file part
 * through handleOtaUpload before handleOtaUpdate writes the result page. Each upload stage checks
 * and feeds the Update writer, and the first failure is kept in otaLastError. While that text is
 * non-empty, the later data and end stages of the same upload are skipped. The flag
 * uploadSeenThisRequest links the part handler to the answer, so a POST without a file never
 * reports an earlier upload's verdict. A good image sets otaUpdateSuccessful and arms a restart
 * time that other code acts on.
 */
#include "firmware_page.h"

#include <Arduino.h>

#include <cstdlib>

#include "page_frame.h"
#include "state/globals.h"

// Holds the first failure only, because handleOtaUpload stops passing stages on once it is
// non-empty; startUpload clears it for each new part.
String otaLastError;
// Set on the first data chunk, so the first-byte test runs once per upload.
bool otaHeaderChecked = false;
size_t otaBytesWritten = 0;
// Comes from the "size" query argument that the page script adds; 0 turns off the length check in
// finishUpload and opens the writer with an unknown size.
size_t otaExpectedSize = 0;

namespace {

// Gap between an accepted image and the armed restart, leaving the few seconds that the result
// page announces.
constexpr uint32_t kRestartDelayMs = 3500;
// The byte every accepted image must start with; writeChunk compares it against the first byte of
// the first chunk.
constexpr uint8_t kImageMagicByte = 0xE9;

// Whether the request being served carried a file part: without one the
// result page must not repeat an earlier upload's verdict.
bool uploadSeenThisRequest = false;

// Indexed by the writer's error code, so the order of entries matters; entry 0 is empty because
// code 0 means no error.
const char* const kErrorTexts[] = {
    "",
    "Flash write failed.",
    "Flash erase failed.",
    "Flash read failed.",
    "Not enough free space for this firmware image.",
    "Firmware image size is invalid.",
    "Firmware upload stream failed.",
    "Firmware checksum validation failed.",
    "Uploaded file is not a valid ESP firmware image.",
    "Updated firmware could not be activated.",
    "No OTA app partition available. Flash once by USB with an OTA partition table (ota_0 + "
    "ota_1).",
    "Bad OTA argument.",
    "OTA update aborted.",
};

// Records the reason, and with abortWriter also discards whatever the writer holds; callers pass
// false where the writer failed by itself or was never opened.
void failUpload(const String& why, bool abortWriter) {
  otaLastError = why;
  if (abortWriter) Update.abort();
}

// Resets every result and restart flag before anything can fail, so an earlier success cannot
// outlive a new upload. A size of "abc" or "0" parses to 0 and leaves the size unknown. The name
// test comes before Update.begin, so a wrong file type never opens the writer.
void startUpload(const HTTPUpload& upload) {
  otaUpdateSuccessful = false;
  otaRestartAt = 0;
  otaRestartArmed = false;
  otaLastError = "";
  otaHeaderChecked = false;
  otaBytesWritten = 0;
  otaExpectedSize = 0;
  if (server.hasArg("size")) {
    const unsigned long long size = std::strtoull(server.arg("size").c_str(), nullptr, 10);
    if (size > 0) otaExpectedSize = static_cast<size_t>(size);
  }
  String name = upload.filename;
  name.toLowerCase();
  if (!name.endsWith(".bin")) {
    failUpload("Invalid OTA file. Upload only the application .bin file, not .ino, .zip, .bin.gz, "
               "bootloader, partitions, or merged-flash files.",
               false);
    return;
  }
  if (!Update.begin(otaExpectedSize > 0 ? otaExpectedSize : UPDATE_SIZE_UNKNOWN))
    failUpload(otaErrorText(), false);
}

// If the first chunk is empty or starts with another byte, the writer is aborted before any data
// reaches it. A short write is counted and recorded without an abort, and handleOtaUpload then
// drops the remaining chunks.
void writeChunk(const HTTPUpload& upload) {
  if (!otaHeaderChecked) {
    otaHeaderChecked = true;
    if (upload.currentSize == 0 || upload.buf[0] != kImageMagicByte) {
      failUpload("Invalid ESP32 application image. The first byte is not 0xE9. Do not upload "
                 "source, zip, gzip, bootloader, partition-table, or merged-flash images via OTA.",
                 true);
      return;
    }
  }
  const size_t written = Update.write(upload.buf, upload.currentSize);
  otaBytesWritten += written;
  if (written != upload.currentSize) failUpload(otaErrorText(), false);
}

void finishUpload() {
  if (otaBytesWritten == 0) {
    failUpload("OTA upload ended with zero bytes written.", true);
  } else if (otaExpectedSize != 0 && otaExpectedSize != otaBytesWritten) {
    failUpload("OTA upload size mismatch. Expected " + otaFormatBytes(otaExpectedSize) + ", wrote " +
                   otaFormatBytes(otaBytesWritten) + ".",
               true);
  } else if (Update.end(true)) {
    otaUpdateSuccessful = true;
    // Unsigned arithmetic, so a millis() value near wrap-around still yields a restart time 3500
    // ms later in wrapped terms.
    otaRestartAt = millis() + kRestartDelayMs;
    otaRestartArmed = true;
  } else {
    failUpload(otaErrorText(), false);
  }
}

// On submit, puts the chosen file's size into the form action as ?size=, which startUpload reads.
// It also disables the button against a second submit and shows the size in the same units as
// otaFormatBytes.
const char kOtaScript[] =
    "<script>(function(){"
    "function otaBytesText(n){if(n>=1048576)return (n/1048576).toFixed(2)+' MB';"
    "if(n>=1024)return (n/1024).toFixed(1)+' KB';return n+' B';}"
    "var form=document.getElementById('ota-form');if(!form)return;"
    "form.addEventListener('submit',function(){"
    "var input=document.getElementById('firmware');"
    "var file=input&&input.files&&input.files.length?input.files[0]:null;"
    "var size=file?file.size:0;"
    "if(file&&size>0)form.action='/app/ota?size='+encodeURIComponent(String(size));"
    "var button=document.getElementById('ota-submit');"
    "if(button){button.disabled=true;button.textContent='Uploading...';}"
    "var note=document.getElementById('ota-note');"
    "if(note)note.textContent=file?'Uploading '+otaBytesText(size)+'. Do not close this tab.'"
    ":'Uploading. Do not close this tab.';"
    "});})();</script>";

}  // namespace

// Zero or negative codes give "", codes inside the table give its sentence, and larger codes give
// a generic sentence with the number; for example, code 40 gives "OTA update failed with error
// 40.".
String otaErrorText() {
  const int code = Update.getError();
  if (code <= 0) return "";
  if (code < static_cast<int>(sizeof(kErrorTexts) / sizeof(kErrorTexts[0]))) return kErrorTexts[code];
  return "OTA update failed with error " + String(code) + ".";
}

// Below 1024 whole bytes, below 1048576 kilobytes to one decimal, otherwise megabytes to two; for
// example, 1536 gives "1.5 KB" and 3145728 gives "3.00 MB".
String otaFormatBytes(uint64_t bytes) {
  if (bytes < 1024) return String(static_cast<unsigned long long>(bytes)) + " B";
  if (bytes < 1048576) return String(static_cast<float>(bytes) / 1024.0f, 1) + " KB";
  return String(static_cast<double>(bytes) / 1048576.0, 2) + " MB";
}

// Only one fixed row; the capacity section shows no slot sizes.
String buildOtaStatusRowsHtml() { return webStatusRow("OTA status", "Desktop simulator"); }

void handleOtaPage() {
  String page = pageTop("&#128187; OTA firmware update", "ota",
                        "Upload a compiled ESP32 application image. This desktop build checks "
                        "the image and has no flash to write: a successful update ends the "
                        "program, where the board would reboot into it.");
  // Reserves room for the fixed markup that follows, so the appends do not keep reallocating the
  // page text.
  page.reserve(page.length() + 5200);
  page += webSectionStart("ota-capacity", "OTA capacity",
                          "The application image must fit the inactive OTA slot.");
  page += "<div class='status-box'>" + buildOtaStatusRowsHtml() + "</div>";
  page += webSectionEnd();
  page += webSectionStart("ota-upload", "Upload firmware",
                          "Select the application .bin produced by the ESP32 build.");
  // Element ids ota-form, firmware, ota-submit and ota-note are the hooks kOtaScript looks up;
  // renaming one silently disables that part of the script.
  page +=
      "<div class='alert-card'><strong>Important:</strong> Keep this page open until the upload "
      "finishes. After a successful update the program ends; start it again.</div>"
      "<div style='margin-top:16px;padding:18px;border-radius:18px;"
      "border:1px dashed rgba(148,163,184,.28);background:rgba(255,255,255,.02)'>"
      "<form id='ota-form' method='POST' action='/app/ota' enctype='multipart/form-data'>"
      "<input type='file' name='firmware' id='firmware' accept='.bin,application/octet-stream' "
      "required>"
      "<div class='footer-actions' style='justify-content:flex-start;margin-top:14px'>"
      "<button type='submit' class='btn btn-secondary' id='ota-submit'>&#128189; Start OTA "
      "update</button></div></form></div>"
      "<div class='mini-note' id='ota-note'>Use only the application .bin compiled for this exact "
      "board and partition layout. Do not upload an .ino, ZIP, merged image, bootloader, partition "
      "binary or .bin.gz file.</div>";
  page += webSectionEnd();
  page += webSectionStart("ota-flow", "Recommended flow", "");
  page +=
      "<div class='mini-note'>Export the configuration first, verify the board target and "
      "partition scheme, then start the program again after the update and reload this "
      "page.</div>";
  page += webSectionEnd();
  // Placed after the form so the script's getElementById calls find the elements already parsed.
  page += kOtaScript;
  page += pageBottom();
  server.send(200, "text/html", page);
}

void handleOtaUpload() {
  // Called once per upload stage of the same request, in the order start, write (repeated), end,
  // or aborted.
  HTTPUpload& upload = server.upload();
  switch (upload.status) {
    case UPLOAD_FILE_START:
      // Set before startUpload so that even a rejected file name is reported rather than treated
      // as "no file".
      uploadSeenThisRequest = true;
      startUpload(upload);
      break;
    case UPLOAD_FILE_WRITE:
      // Skipped after the first error, so a rejected header or failed write does not feed the
      // writer more data.
      if (otaLastError.isEmpty()) writeChunk(upload);
      break;
    case UPLOAD_FILE_END:
      if (otaLastError.isEmpty()) finishUpload();
      break;
    case UPLOAD_FILE_ABORTED:
      // The request will not be answered: nothing of it may stay armed.
      uploadSeenThisRequest = false;
      otaUpdateSuccessful = false;
      otaRestartArmed = false;
      otaRestartAt = 0;
      // Passes true so the writer drops any partial image.
      failUpload("Upload aborted.", true);
      break;
    default:
      break;
  }
}

void handleOtaUpdate() {
  // Asks the browser to close the connection once the result page is sent.
  server.sendHeader("Connection", "close");
  const bool uploaded = uploadSeenThisRequest;
  // Consumed here, so the next POST without a file part reports "No firmware file was uploaded."
  // instead of this result.
  uploadSeenThisRequest = false;
  if (!uploaded) {
    sendWebMessagePage("OTA update failed", "No firmware file was uploaded.",
                       "Verify that the uploaded .bin matches this board and try again.", true);
    return;
  }
  // Only the wording depends on the setup-mode flags; the restart itself was armed in
  // finishUpload.
  if (otaUpdateSuccessful) {
    sendWebMessagePage("Firmware updated",
                       "The firmware image was checked and accepted; this desktop build has no flash to "
                       "write it to.",
                       setupRequired || apModeActive
                           ? String("The display is in setup mode, so the program runs on.")
                           : String("The program ends in a few seconds, where the board would reboot "
                                    "into the new image. Start it again, then reload the web UI."),
                       false);
    return;
  }
  // Sent through sendWebMessagePage with isError true, so the answer carries status 400.
  sendWebMessagePage("OTA update failed",
                     otaLastError.isEmpty() ? String("The firmware upload could not be applied.")
                                            : otaLastError,
                     "Verify that the uploaded .bin matches this board and try again.", true);
}

// Leaves otaUpdateSuccessful and the restart fields alone; only the upload bookkeeping returns to
// its idle state.
void resetOtaUpload() {
  otaLastError = String();
  otaHeaderChecked = false;
  otaBytesWritten = 0;
  otaExpectedSize = 0;
  uploadSeenThisRequest = false;
}
