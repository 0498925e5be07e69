// Where the meter's hover tooltip stands: beside the meter, over its last 8 px (372 px from the
// left of the meter's own 380 px), so that a meter the user made wider keeps its figures in
// sight. The overlay widens to give the tooltip room, up to the screen's edge.
const OVERLAP_PX = 8;
const DEFAULT_LEFT_PX = 372;

// From the tooltip's left edge: its 380 px at most and a margin.
export const TOOLTIP_ROOM_PX = 428;

export function tooltipLeft(meter) {
  if (!meter) return DEFAULT_LEFT_PX;
  return Math.round(meter.offsetLeft + meter.offsetWidth) - OVERLAP_PX;
}
