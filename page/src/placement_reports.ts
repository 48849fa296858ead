// The window's place told to the core: on the timer only when it moved since the core last accepted
// it, so that an idle note costs no store writes; before the actions that hide, create or re-layer
// windows always, as they rely on the core holding it.
import type { Bridge } from './bridge';
import type { WindowMetrics } from './note';
import { samePlacement, toLogicalMetrics } from './window_metrics';

export const METRICS_INTERVAL_MS = 2500;

export class PlacementReports {
  private m_accepted: WindowMetrics | null = null;

  constructor(
    private readonly m_bridge: Bridge,
    /** The page's note id; empty until the page knows it, and then nothing is told. */
    private readonly m_noteId: () => string,
  ) {}

  async sendAlways(): Promise<void> {
    const placement = await this.read();
    if (placement) await this.send(placement);
  }

  async sendIfMoved(): Promise<void> {
    const placement = await this.read();
    if (placement && !samePlacement(placement, this.m_accepted)) await this.send(placement);
  }

  private async read(): Promise<WindowMetrics | null> {
    const id = this.m_noteId();
    if (!id) return null;
    return toLogicalMetrics(id, await this.m_bridge.placement());
  }

  private async send(placement: WindowMetrics): Promise<void> {
    await this.m_bridge.saveWindowMetrics(placement);
    this.m_accepted = placement;
  }
}
