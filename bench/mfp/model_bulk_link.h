// The driver's bulk-transfer seam connected straight to the emulated
// multifunction device model, in process.
#ifndef KSMFP_BENCH_MODEL_BULK_LINK_H
#define KSMFP_BENCH_MODEL_BULK_LINK_H

#include "mfp_usb_model.h"
#include "usb/bulk_link.h"

class ModelBulkLink : public ksmfp::BulkLink {
public:
    explicit ModelBulkLink(emu::mfp::MfpUsbModel& model) : m_model(model) {}
    int transfer(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred, unsigned timeoutMs) override;

private:
    emu::mfp::MfpUsbModel& m_model;
};

#endif
