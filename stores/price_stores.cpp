#include "stores/price_stores.h"

#include "frame/integer.h"
#include "frame/shape.h"
#include "stores/state.h"

namespace velt {

namespace {

// The writers and readers use slots 1 ... 49; slot 0 is HINVAR's alone.
bool IsWriterSlot(int32_t k) { return k >= 1 && k < kSlotCount; }

// The store that each of HINVAR's store codes 1 ... 5 writes.
constexpr int32_t kTopStoreCode = 5;
constexpr PriceStore kStoreOfCode[kTopStoreCode + 1] = {
    PriceStore::Open,  // code 0 is refused, never looked up
    PriceStore::Open, PriceStore::High, PriceStore::Low, PriceStore::Close, PriceStore::Volume};

int32_t WriteStore(const CalcRecord& r, PriceStore store) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return -1;
  const int32_t k = IntegerValueOf(r.param1);
  if (!IsWriterSlot(k)) return -1;
  const float v = r.param2[0];
  SetStoreSlot(store, k, v);
  if (k < BarCount(r)) r.result[k] = v;
  return 0;
}

int32_t ReadStore(const CalcRecord& r, PriceStore store) {
  if (!HasShape(r, ParamShape::Constant)) return -1;
  const int32_t k = IntegerValueOf(r.param1);
  if (!IsWriterSlot(k)) return -1;
  const int32_t count = BarCount(r);
  if (count > 0) r.result[count - 1] = StoreSlot(store, k);
  return 0;
}

}  // namespace

int32_t WriteOpenStore(const CalcRecord& r) { return WriteStore(r, PriceStore::Open); }
int32_t WriteHighStore(const CalcRecord& r) { return WriteStore(r, PriceStore::High); }
int32_t WriteLowStore(const CalcRecord& r) { return WriteStore(r, PriceStore::Low); }
int32_t WriteCloseStore(const CalcRecord& r) { return WriteStore(r, PriceStore::Close); }
int32_t WriteVolumeStore(const CalcRecord& r) { return WriteStore(r, PriceStore::Volume); }

int32_t ReadOpenStore(const CalcRecord& r) { return ReadStore(r, PriceStore::Open); }
int32_t ReadHighStore(const CalcRecord& r) { return ReadStore(r, PriceStore::High); }
int32_t ReadLowStore(const CalcRecord& r) { return ReadStore(r, PriceStore::Low); }
int32_t ReadCloseStore(const CalcRecord& r) { return ReadStore(r, PriceStore::Close); }
int32_t ReadVolumeStore(const CalcRecord& r) { return ReadStore(r, PriceStore::Volume); }

int32_t StoreSeriesLast(const CalcRecord& r) {
  if (!HasShape(r, ParamShape::SeriesAndTwoNumbers)) return -1;
  const int32_t store_code = IntegerValueOf(r.param2);
  const int32_t k = IntegerValueOf(r.param3);
  if (store_code <= 0) return -1;
  if (!IsSlot(k)) return -1;
  const int32_t count = BarCount(r);
  if (count == 0) return -1;  // no last element to store
  const float v = r.param1[count - 1];
  if (store_code <= kTopStoreCode) SetStoreSlot(kStoreOfCode[store_code], k, v);
  if (k < count) r.result[k] = v;
  // One less than the series' first valid index: -1 for a series from bar 0,
  // although the value was stored.
  return r.param1Start - 1;
}

}  // namespace velt
